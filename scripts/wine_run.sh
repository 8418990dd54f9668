#!/bin/sh
# Runs a program of the windows build under wine: the emulator CTest starts
# the unit tests through (cmake/mingw-w64.cmake names it).
#
#   scripts/wine_run.sh WINE PROGRAM [ARGUMENTS...]
#
# The first wine program of a wine server's life starts wine's own services
# (services.exe, winedevice.exe, ...), which inherit its standard output and
# live as long as the server. CTest reads a test's output until every writer
# has closed it, so the test that happened to start them, or the test list
# read before any test, would seem to hang until its time-out. The program's
# output goes to a file instead, and is passed on once the program itself
# has ended.
wine=$1
shift
output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT
"$wine" "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
exit "$status"
