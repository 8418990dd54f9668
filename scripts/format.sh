#!/usr/bin/env bash
# Formats the tracked C++ files with clang-format 19 and the repository's
# .clang-format:
#
#   scripts/format.sh           rewrites them in place
#   scripts/format.sh --check   changes nothing; fails and names each file
#                               that is not formatted (CI runs this)
set -uo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-19
if ! command -v "$formatter" >/dev/null; then
  echo "format.sh: $formatter is not installed (make setup installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.hpp.in')
case "${1:-}" in
  "") exec "$formatter" -i -- "${files[@]}" ;;
  --check) exec "$formatter" --dry-run -Werror -- "${files[@]}" ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
