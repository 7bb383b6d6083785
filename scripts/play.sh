#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Starts a single-player game in a window, after installing what building
# and playing need and building the game (only the game: no tests, tools or
# benchmarks) in Release into build/. Any arguments (game or host options)
# are passed on to the game. The build's output goes to build/play.log; the
# build tool alone decides what is out of date, so a start with nothing
# changed is quick. The game starts in the caller's folder, so that the
# relative paths it is given (--record=, --keys=, an option file) and its
# screenshots are the caller's.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
./scripts/setup.sh play

log=build/play.log
mkdir -p build
: >"$log"
if [ ! -f build/CMakeCache.txt ]; then
  # The first build: the tests stay off until test.sh asks for them (their
  # libraries are not installed for playing). Ninja finds out in a moment
  # that nothing has changed.
  echo "play: building the game for the first time (a few minutes; output in $log)"
  if ! cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTARWAKE_TESTS=OFF \
       >>"$log" 2>&1; then
    tail -20 "$log" >&2
    echo "play: configuring the build failed (all of its output is in $log)" >&2
    exit 1
  fi
else
  echo "play: bringing the build up to date (output in $log)"
fi
if ! cmake --build build -j2 --target starwake >>"$log" 2>&1; then
  tail -20 "$log" >&2
  echo "play: building the game failed (all of its output is in $log)" >&2
  exit 1
fi
cd "$caller"
exec "$root/build/starwake" "$@"
