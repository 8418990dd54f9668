#!/usr/bin/env bash
# Builds the core, the fake platform and the unit tests for 64-bit Windows with
# mingw-w64 and runs the tests under wine (no display needed):
#
#   scripts/windows_test.sh     the libraries (scripts/windows_deps.sh), the
#                               windows preset's build, then ctest --preset windows
#
# Prints the time each step took; exits non-zero when one failed. The wine
# prefix is build/windows/wineprefix.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${KESTRUNE_JOBS:-2}

export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

step() {
  local start
  start=$(date +%s)
  "$@"
  local status=$?
  echo "windows_test: '$*' took $(($(date +%s) - start)) s (exit status $status)"
  return $status
}

# The first start of a prefix makes it; without a display (and without the
# mono and gecko installers, turned off above) it asks nothing.
make_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  timeout 300 "$wine" wineboot.exe --init >/dev/null 2>&1 && timeout 120 wineserver -w
}

step scripts/windows_deps.sh || exit 1
step sh -c "cmake --preset windows && cmake --build --preset windows --parallel $jobs" || exit 1
step make_prefix || {
  echo "windows_test: the wine prefix $WINEPREFIX could not be made" >&2
  exit 1
}
# One wine server for the whole run, started before the tests (the test
# processes start in parallel), stopped after them.
wineserver -p
trap 'wineserver -k 2>/dev/null' EXIT
# A test process that wine leaves hanging after the test (seen about once in
# five full runs, a different test each time) is run once more; a test that
# fails or hangs twice fails.
step ctest --preset windows --parallel "$jobs" --repeat after-timeout:2
