#!/usr/bin/env bash
# Formats every C and C++ source of the tree with the project's .clang-format (clang-format 16:
# InsertBraces needs 15 or later). With --check it changes nothing and fails when a file would
# change, listing it.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${CLANG_FORMAT:-clang-format-16}
command -v "$tool" >/dev/null || { echo "format: $tool is not installed"; exit 2; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v '/corpus/')
if [ "${1:-}" = --check ]; then
  bad=0
  for f in "${files[@]}"; do
    if ! "$tool" --dry-run -Werror "$f" >/dev/null 2>&1; then
      echo "format: $f is not formatted (bash scripts/format.sh)"
      bad=$((bad + 1))
    fi
  done
  echo "format: ${#files[@]} files, $bad not formatted"
  [ "$bad" -eq 0 ]
else
  printf '%s\n' "${files[@]}" | xargs "$tool" -i
fi
