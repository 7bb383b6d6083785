#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Static analysis: clang-tidy with the checks of .clang-tidy over the game's
# own sources (src/: the game and its host, with the headers they include),
# two at a time. Any finding fails (status 1). The tests, benchmarks and
# tools are left out: they parse their own arguments with atoi and cast as
# a test may, and a run over them doubles the time.
#   scripts/tidy.sh [BUILD_DIR]   default build/, configured by test.sh (its
#                                 compile_commands.json names every source)
# Needs clang-tidy (scripts/setup.sh test installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if ! command -v run-clang-tidy >/dev/null; then
  echo "tidy: run-clang-tidy is missing (scripts/setup.sh test installs clang-tidy)" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json (configure the build first)" >&2
  exit 1
fi
log="$build/tidy.log"
# The build is made by g++: clang is told to pass over the g++-only flags.
if run-clang-tidy -p "$build" -j2 -quiet \
     -extra-arg=-Wno-ignored-optimization-argument -extra-arg=-Wno-unknown-warning-option \
     "$PWD/src/" >"$log" 2>&1 &&
   ! grep -qE '(warning|error): ' "$log"; then
  echo "tidy: no findings"
  exit 0
fi
# (clang-tidy 14 colours its output even into a file.)
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(warning|error): ' >&2 ||
  sed 's/\x1b\[[0-9;]*m//g' "$log" | tail -20 >&2
echo "tidy: findings above (all of clang-tidy's output is in $log)" >&2
exit 1
