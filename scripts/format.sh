#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks or applies the C++ layout of .clang-format to every source of the
# game, its tests, benchmarks, fuzz targets and tools.
#   scripts/format.sh --check   lists the files whose layout differs and exits
#                               with status 1 if there is any (the default)
#   scripts/format.sh --fix     rewrites those files in place
# --check also checks that every source carries its licence line
# (scripts/license_headers.sh, whose --fix adds it).
# Needs clang-format (scripts/setup.sh test installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:---check}"
case "$mode" in
  --check|--fix) ;;
  *) echo "usage: scripts/format.sh [--check|--fix]" >&2; exit 2 ;;
esac
if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is missing (scripts/setup.sh test installs it)" >&2
  exit 1
fi

folders=(src tests bench fuzz tools)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.h}")
else
  mapfile -t files < <(find "${folders[@]}" -name '*.cpp' -o -name '*.h' | sort)
fi
# Only files that are there (a deleted file may still be in git's index).
present=()
for f in "${files[@]}"; do [ -f "$f" ] && present+=("$f"); done

if [ "$mode" = --fix ]; then
  printf '%s\0' "${present[@]}" | xargs -0 -P2 -n40 clang-format -i --style=file
  echo "format: ${#present[@]} files laid out"
  exit 0
fi

licence=0
./scripts/license_headers.sh --check || licence=1

# --dry-run reports each place that would change as "FILE:LINE:COL: error";
# the file names are all that is printed (clang-format --dry-run FILE shows
# the places).
# One clang-format at a time, so that no two write into each other's lines.
status=0
report=$(printf '%s\0' "${present[@]}" |
  xargs -0 clang-format --dry-run -Werror --style=file 2>&1) || status=$?
mapfile -t differ < <(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((status != 0 && ${#differ[@]} == 0)); then
  # Failed without naming a file: a broken .clang-format or clang-format itself.
  printf '%s\n' "$report" | head -20 >&2
  echo "format: clang-format failed" >&2
  exit 1
fi
if ((${#differ[@]} > 0)); then
  printf 'format: %s\n' "${differ[@]}" >&2
  echo "format: ${#differ[@]} of ${#present[@]} files differ from .clang-format" \
       "(scripts/format.sh --fix lays them out)" >&2
  exit 1
fi
echo "format: ${#present[@]} files match .clang-format"
exit "$licence"
