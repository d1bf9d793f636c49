#!/usr/bin/env bash
# Lays out every C++ source and header of the project with .clang-format (clang-format 14).
# Usage: scripts/format.sh          rewrites the files in place
#        scripts/format.sh --check  changes nothing; lists the files that differ, exit 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${CLANG_FORMAT:-clang-format-14}"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests tools bench fuzz -name '*.cpp' -o -name '*.h')
if [ "${1:-}" = "--check" ]; then
  differ="$(printf '%s\0' "${files[@]}" | TOOL="$tool" xargs -0 -P 4 -n 16 sh -c \
    'for f; do "$TOOL" --style=file "$f" | cmp -s - "$f" || echo "not formatted: $f"; done' sh)"
  [ -z "$differ" ] && exit 0
  echo "$differ"
  echo "scripts/format.sh lays them out."
  exit 1
fi
"$tool" --style=file -i "${files[@]}"
