#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the web build into build-web/ (index.html, starwake.js, starwake.wasm,
# the page's scripts and the synthesizer's module, each also as NAME.gz for
# the browsers that take gzip) with Debian's emscripten, installing it first
# when it is missing. Serve the folder with any web
# server, or let the game serve it: starwake --web=PORT.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(emscripten cmake)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} > 0)); then
  sudo=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "web: these packages are missing and sudo is not available: ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "web: installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi

# Debian's emscripten runs its JavaScript tools with the node on the PATH,
# which may be one that does not look in Debian's own module folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Emscripten's libraries come prebuilt with the package; nothing is fetched
# or built into a cache at build time.
export EM_FROZEN_CACHE=1

jobs=${STARWAKE_WEB_JOBS:-2}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DSTARWAKE_TESTS=OFF \
  -DSTARWAKE_BENCH=OFF >/dev/null
nice -n 10 cmake --build build-web -j"$jobs" --target starwake_web starwake_synth \
  starwake_web_compressed
echo "web: built into build-web/ (open build-web/index.html through a web server)"
