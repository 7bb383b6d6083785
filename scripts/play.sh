#!/usr/bin/env bash
# Sets up and builds, then starts a single-player game in a window. Any
# arguments (game or host options) are passed on to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
exec ./build/starwake "$@"
