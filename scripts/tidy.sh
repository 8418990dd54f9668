#!/usr/bin/env bash
# Runs clang-tidy 19 with the repository's .clang-tidy over the program's own
# sources (the core and the GTK backend, src/), using the dev build's
# compile_commands.json (configured, and its program built first, for the
# generated sources):
#
#   scripts/tidy.sh            every source file (several minutes)
#   scripts/tidy.sh --changed  the files the last commit changed (what CI runs):
#                              each changed .cpp, and for a changed header the
#                              .cpp beside it and every source that includes it,
#                              directly or through other headers
#   scripts/tidy.sh FILE...    the given source files
#
# Fails when clang-tidy reports anything (every check is an error).
set -uo pipefail
cd "$(dirname "$0")/.."

if ! command -v run-clang-tidy-19 >/dev/null; then
  echo "tidy.sh: clang-tidy-19 is not installed (make setup installs it)" >&2
  exit 1
fi
cmake --preset dev >/dev/null || exit 1
cmake --build --preset dev-program --parallel 2 || exit 1

mapfile -t all < <(git ls-files -- 'src/*.cpp')
mapfile -t all_headers < <(git ls-files -- 'src/*.hpp')
files=()
# Adds to `files` every source that includes one of the given headers, directly
# or through other headers (includes name their file from src/).
add_includers() {
  local -A seen=()
  local queue=("$@") next header user
  for header in "$@"; do seen[$header]=1; done
  while [ ${#queue[@]} -gt 0 ]; do
    next=()
    for header in "${queue[@]}"; do
      while IFS= read -r user; do
        case "$user" in
          *.cpp) files+=("$user") ;;
          *.hpp) [ -n "${seen[$user]:-}" ] || { seen[$user]=1; next+=("$user"); } ;;
        esac
      done < <(grep -l --fixed-strings "#include \"${header#src/}\"" "${all[@]}" "${all_headers[@]}")
    done
    queue=("${next[@]}")
  done
}
case "${1:-}" in
  "") files=("${all[@]}") ;;
  --changed)
    mapfile -t changed < <(git diff --name-only HEAD~1 -- 'src/*.cpp' 'src/*.hpp' 2>/dev/null)
    headers=()
    for path in "${changed[@]}"; do
      [ -f "$path" ] || continue
      case "$path" in
        *.cpp) files+=("$path") ;;
        *.hpp)
          [ -f "${path%.hpp}.cpp" ] && files+=("${path%.hpp}.cpp")
          headers+=("$path")
          ;;
      esac
    done
    [ ${#headers[@]} -eq 0 ] || add_includers "${headers[@]}"
    ;;
  -*) echo "usage: scripts/tidy.sh [--changed | FILE...]" >&2; exit 2 ;;
  *) files=("$@") ;;
esac
mapfile -t files < <(printf '%s\n' "${files[@]}" | sed '/^$/d' | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy.sh: no source files to check"
  exit 0
fi
echo "tidy.sh: checking ${#files[@]} file(s)"
# run-clang-tidy takes regular expressions: match each path exactly.
patterns=()
for path in "${files[@]}"; do patterns+=("$(pwd)/$(printf '%s' "$path" | sed 's/[.[\*^$+?(){}|]/\\&/g')\$"); done
run-clang-tidy-19 -p build/dev -j 2 -quiet "${patterns[@]}"
