#!/usr/bin/env bash
# Fails when a C or C++ file of the tree is not laid out as .clang-format says, and shows how.
# `scripts/check-format.sh --fix` rewrites the files instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
for file in "${files[@]}"; do
  if ! clang-format "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -; then
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "check-format: the files above are not formatted; scripts/check-format.sh --fix formats them" >&2
fi
exit "$status"
