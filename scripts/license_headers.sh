#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks or adds the licence line that heads every source of the project:
# an SPDX identifier naming the GNU GPL, version 2 or later (LICENSE holds
# its text), as the first line of a C++ or JavaScript file, the first line
# after "#!" of a script, the first line of a CMake file and the line
# after <!DOCTYPE html> of a page.
#   scripts/license_headers.sh --check   lists the files without it and exits
#                                        with status 1 if there is any (the default)
#   scripts/license_headers.sh --fix     adds it to those files
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:---check}"
case "$mode" in
  --check|--fix) ;;
  *) echo "usage: scripts/license_headers.sh [--check|--fix]" >&2; exit 2 ;;
esac

readonly SPDX="SPDX-License-Identifier: GPL-2.0-or-later"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files)
else
  mapfile -t files < <(find . -path ./.git -prune -o -path './build*' -prune -o \
                         -path '*/node_modules' -prune -o -type f -print | sed 's|^\./||' | sort)
fi

# The comment a file of this name takes, or nothing for a file that is not
# a source (data, pictures, the npm lock file, the licence itself).
comment_for() {
  case "$1" in
    *.cpp|*.h|*.js|*.mjs) echo "// $SPDX" ;;
    *.sh|*.cmake|*/CMakeLists.txt|CMakeLists.txt|.ci/run) echo "# $SPDX" ;;
    *.html) echo "<!-- $SPDX -->" ;;
    *) ;;
  esac
}

missing=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue  # deleted but still in git's index
  line=$(comment_for "$f")
  [ -n "$line" ] || continue
  # The identifier counts within the first three lines (after "#!" or a
  # doctype), as SPDX tools look for it near the top.
  if head -n 3 "$f" | grep -qF "$SPDX"; then continue; fi
  missing+=("$f")
  [ "$mode" = --fix ] || continue
  first=$(head -n 1 "$f")
  tmp=$(mktemp "$f.XXXXXX")
  if [[ "$first" == '#!'* || "$first" == '<!DOCTYPE'* || "$first" == '<!doctype'* ]]; then
    { printf '%s\n%s\n' "$first" "$line"; tail -n +2 "$f"; } >"$tmp"
  else
    { printf '%s\n' "$line"; cat "$f"; } >"$tmp"
  fi
  chmod --reference="$f" "$tmp"
  mv "$tmp" "$f"
done

if [ "$mode" = --fix ]; then
  echo "license headers: ${#missing[@]} files headed"
  exit 0
fi
if ((${#missing[@]} > 0)); then
  printf 'license headers: %s\n' "${missing[@]}" >&2
  echo "license headers: ${#missing[@]} files lack the line \"$SPDX\"" \
       "(scripts/license_headers.sh --fix adds it)" >&2
  exit 1
fi
echo "license headers: every source carries \"$SPDX\""
