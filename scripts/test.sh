#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what the tests need, checks the sources' layout, builds
# everything (the game, its tools, tests and benchmarks) with warnings as
# errors, runs the static analysis over it and every test headless: the
# Release build in build/ (also when play.sh made it with the tests off),
# then the web build played in a headless browser against the native game
# (scripts/test_web.sh),
# then the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, then every fuzz target for a
# bounded time (STARWAKE_FUZZ_SECONDS each, default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh test

status=0
./scripts/format.sh --check || status=1

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSTARWAKE_TESTS=ON -DSTARWAKE_BENCH=ON \
  -DSTARWAKE_WERROR=ON
cmake --build build -j2

./scripts/tidy.sh build || status=1

(cd build && ctest --output-on-failure -j2) || status=1

# The web build in a real browser, with the native game just built.
./scripts/test_web.sh || status=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTARWAKE_SANITIZE=ON \
  -DSTARWAKE_BENCH=OFF -DSTARWAKE_WERROR=ON
cmake --build build-asan -j2
(cd build-asan && ctest --output-on-failure -j2) || status=1

# Every reader of outside input, fuzzed for a bounded time.
STARWAKE_WERROR=ON ./scripts/fuzz.sh "${STARWAKE_FUZZ_SECONDS:-15}" || status=1

if [ "$status" = 0 ]; then
  echo "test: layout, analysis and all tests passed (Release and sanitizer builds)"
else
  echo "test: some checks or tests failed" >&2
fi
exit "$status"
