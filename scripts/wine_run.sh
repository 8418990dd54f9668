#!/bin/sh
# Runs a program of the windows build under wine: the emulator CTest starts
# the unit tests through (cmake/mingw-w64.cmake names it).
#
#   scripts/wine_run.sh WINE PROGRAM [ARGUMENTS...]
#
# Wine now and then leaves a process that has done its work hanging at its
# exit. For a test, CTest's time-out and one repeat cover that; but the test
# list, which CTest reads before any test runs, would fail the whole run, so
# a listing that does not end is asked for again (three times at most).
wine=$1
shift
case " $* " in
  *" --gtest_list_tests "*)
    for attempt in 1 2 3; do
      listing=$(timeout -k 5 40 "$wine" "$@")
      status=$?
      if [ "$status" -ne 124 ] && [ "$status" -ne 137 ]; then
        printf '%s\n' "$listing"
        exit "$status"
      fi
      echo "wine_run.sh: the test list did not end within 40 s (attempt $attempt of 3)" >&2
    done
    exit 124
    ;;
esac
exec "$wine" "$@"
