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
  # Batches on every core: starting the tool costs more than checking a file. A file that would
  # change is named in the tool's "file:line:col: error: ..." lines.
  status=0
  out=$(printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 48 "$tool" --dry-run -Werror 2>&1) ||
    status=$?
  mapfile -t bad < <(grep -oE '^[^:[:space:]]+:[0-9]+:[0-9]+: error' <<<"$out" | cut -d: -f1 | sort -u)
  for f in "${bad[@]}"; do
    echo "format: $f is not formatted (bash scripts/format.sh)"
  done
  if [ "$status" -ne 0 ] && [ "${#bad[@]}" -eq 0 ]; then
    echo "$out" | tail -20
    echo "format: $tool failed"
    exit 1
  fi
  echo "format: ${#files[@]} files, ${#bad[@]} not formatted"
  [ "${#bad[@]}" -eq 0 ]
else
  printf '%s\n' "${files[@]}" | xargs "$tool" -i
fi
