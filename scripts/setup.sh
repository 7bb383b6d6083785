#!/usr/bin/env bash
# Installs what the build needs (Debian packages, only those missing) and
# builds Starwake in Release into build/. Used by play.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# iproute2 and util-linux (ip, unshare, nsenter) make the tests' LAN of
# network namespaces.
packages=(build-essential g++ cmake pkg-config libsdl2-dev libgtest-dev libpng-dev
          xvfb libx11-dev libxtst-dev clang libclang-rt-14-dev librtmidi-dev libasound2-dev
          desktop-file-utils man-db ccache iproute2 util-linux)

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
      echo "setup: these packages are missing and sudo is not available: ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
