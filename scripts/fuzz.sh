#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for the given
# number of seconds (default 300). A finding stops the run with status 1 and
# leaves the input that caused it in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# STARWAKE_WERROR=ON (as the test command sets it) makes warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTARWAKE_FUZZ=ON -DSTARWAKE_TESTS=OFF -DSTARWAKE_BENCH=OFF \
  -DSTARWAKE_WERROR="${STARWAKE_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j2

targets=("$@")
if ((${#targets[@]} == 0)); then
  for t in build-fuzz/fuzz/fuzz_*; do targets+=("$(basename "$t")"); done
fi

mkdir -p build-fuzz/findings build-fuzz/corpus
status=0
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  echo "fuzz: $t for ${seconds}s"
  # A slow input (over 10 s) counts as a finding, like a crash.
  if ! "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t-" \
       "$corpus" "${seeds[@]}" > "build-fuzz/$t.log" 2>&1; then
    echo "fuzz: $t found a fault (build-fuzz/$t.log, build-fuzz/findings/)" >&2
    tail -40 "build-fuzz/$t.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "build-fuzz/$t.log" || true
  fi
done
exit "$status"
