#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The web build in a real browser: builds the web build (scripts/web.sh) and
# the native game (build/), then plays them in Debian's chromium, headless,
# driven over the DevTools protocol by puppeteer-core (which downloads no
# browser). Installs chromium and the test's npm packages when missing.
#   scripts/test_web.sh            build, then run every browser test
#   STARWAKE_WEB_SKIP_BUILD=1 ...  run the tests on the builds as they are
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v chromium >/dev/null || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing=()
  command -v chromium >/dev/null || missing+=(chromium)
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
  sudo=()
  [ "$(id -u)" != 0 ] && sudo=(sudo)
  echo "test_web: installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi

if [ -z "${STARWAKE_WEB_SKIP_BUILD:-}" ]; then
  scripts/web.sh
  [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  nice -n 10 cmake --build build -j2 --target starwake
fi

(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

# Every wait inside is bounded; this bounds the whole run as well.
timeout 900 node --test tests/web/web.test.mjs
