#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times the start of scripts/play.sh when nothing has changed: the game must
# be running within 5 seconds, with at most 3 lines printed before its own.
# The first start (which may install and build) runs first, untimed; the
# game is started as "play.sh --version", whose own output is one line.
#   scripts/time_play_start.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/play.sh --version >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
start=$(date +%s%N)
./scripts/play.sh --version >"$out" 2>&1
end=$(date +%s%N)

ms=$(((end - start) / 1000000))
before=$(($(wc -l <"$out") - 1))
echo "play.sh started the game in ${ms} ms, with ${before} lines before the game's own"
status=0
if [ "$(tail -1 "$out")" != "Starwake 1.3" ]; then
  echo "time_play_start: the game did not start; play.sh said:" >&2
  cat "$out" >&2
  status=1
fi
if ((ms > 5000)); then
  echo "time_play_start: slower than 5 seconds" >&2
  status=1
fi
if ((before > 3)); then
  echo "time_play_start: more than 3 lines before the game's own:" >&2
  cat "$out" >&2
  status=1
fi
exit "$status"
