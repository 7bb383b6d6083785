#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the Debian package, starwake_VERSION_ARCH.deb, in build-package/:
# only what the package holds is built (the game, its manual page, icons and
# change log; no tests, tools or benchmarks), in Release with Debian's
# hardening flags (dpkg-buildflags, all of them: PIE, fortified functions,
# stack protection, read-only relocations bound at start), installed
# stripped. When emscripten is installed the web build (scripts/web.sh) goes
# into the package too, as the page --web serves; without it the package
# has no page and says so.
#   scripts/package.sh              build and package
#   STARWAKE_PACKAGE_WEB=no ...     leave the page out even with emscripten
# Needs dpkg-dev (dpkg-buildflags, dpkg-shlibdeps) besides what play.sh
# needs; lintian checks the result: lintian --pedantic build-package/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh play
for tool in dpkg-buildflags dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: $tool is missing (package dpkg-dev, or cmake for cpack)" >&2
    exit 1
  fi
done

out=build-package
log=$out/package.log
mkdir -p "$out"
: >"$log"

web_page=()
if [ "${STARWAKE_PACKAGE_WEB:-yes}" != no ] && command -v emcc >/dev/null; then
  echo "package: building the web page (scripts/web.sh; output in $log)"
  if ! ./scripts/web.sh >>"$log" 2>&1; then
    tail -20 "$log" >&2
    echo "package: the web build failed (all of its output is in $log)" >&2
    exit 1
  fi
  web_page=(-DSTARWAKE_WEB_PAGE_DIR="$PWD/build-web")
else
  echo "package: no emscripten (scripts/web.sh installs it): the package has no web page"
  web_page=(-DSTARWAKE_WEB_PAGE_DIR=)
fi

# Debian's flags for a package's build. CMake reads CFLAGS, CXXFLAGS and
# LDFLAGS when it configures a new build folder, but not CPPFLAGS, which
# carries the fortification: it goes in with the compiler's own flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
if [ -f "$out/CMakeCache.txt" ] && ! grep -qF -- "$CXXFLAGS" "$out/CMakeCache.txt"; then
  rm -f "$out/CMakeCache.txt"  # configured with other flags: start over
fi

echo "package: building the game into $out/ (output in $log)"
generator=()
[ -f "$out/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
if ! cmake -S . -B "$out" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
     -DSTARWAKE_TESTS=OFF -DSTARWAKE_BENCH=OFF "${web_page[@]}" >>"$log" 2>&1 ||
   ! nice cmake --build "$out" -j2 --target starwake >>"$log" 2>&1; then
  tail -20 "$log" >&2
  echo "package: building the game failed (all of its output is in $log)" >&2
  exit 1
fi

if ! (cd "$out" && cpack -G DEB) >>"$log" 2>&1; then
  tail -20 "$log" >&2
  echo "package: cpack failed (all of its output is in $log)" >&2
  exit 1
fi
deb=$(ls -t "$out"/starwake_*.deb | head -1)
echo "package: $deb"
