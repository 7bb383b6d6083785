#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages a purpose needs (only those missing, through
# apt-get, with sudo when not run as root). Used by play.sh and test.sh.
#   scripts/setup.sh play   what building and playing the game needs
#   scripts/setup.sh test   that and what the tests, benchmarks, fuzz targets
#                           and the Debian package need (the default)
# apt-get's own output goes to build/setup.log; one line says what is being
# installed.
set -euo pipefail
cd "$(dirname "$0")/.."
purpose="${1:-test}"

play=(build-essential g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libx11-dev
      librtmidi-dev libasound2-dev libboost-dev ccache)
# The tests run under a virtual X server, type through XTest, build the
# fuzz targets with clang, check the desktop entry, the manual page and the
# AppStream data, make, inspect and unpack the Debian package, and build
# a LAN of network namespaces (ip, unshare, nsenter); the test command also
# checks the sources' layout (clang-format) and analyses them (clang-tidy).
test=(libgtest-dev xvfb libxtst-dev clang libclang-rt-14-dev clang-format clang-tidy
      desktop-file-utils man-db
      dpkg-dev file lintian appstream
      iproute2 util-linux)

case "$purpose" in
  play) packages=("${play[@]}") ;;
  test) packages=("${play[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/setup.sh [play|test]" >&2; exit 2 ;;
esac

# One query for all of them: the start stays quick when nothing is missing.
declare -A installed=()
while read -r name want ok state; do
  [ "$want $ok $state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if ((${#missing[@]} > 0)); then
  sudo=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: these packages are missing and sudo is not available: ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  mkdir -p build
  log=build/setup.log
  echo "setup: installing ${missing[*]} (apt-get's output in $log)"
  if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update &&
         "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y \
           --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -20 "$log" >&2
    echo "setup: apt-get failed (all of its output is in $log)" >&2
    exit 1
  fi
fi
