#!/usr/bin/env bash
# Static analysis: clang-tidy with the checks of .clang-tidy over every
# source the Release build compiles (the game, its host, tests, benchmarks
# and tools), two at a time. Any finding fails (status 1).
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
     "$PWD/(src|tests|bench|tools)/" >"$log" 2>&1 &&
   ! grep -qE '(warning|error): ' "$log"; then
  echo "tidy: no findings"
  exit 0
fi
# (clang-tidy 14 colours its output even into a file.)
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(warning|error): ' >&2 ||
  sed 's/\x1b\[[0-9;]*m//g' "$log" | tail -20 >&2
echo "tidy: findings above (all of clang-tidy's output is in $log)" >&2
exit 1
