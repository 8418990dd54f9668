#!/usr/bin/env bash
# Builds and runs every test: the unit tests and the end-to-end tests against
# the program built with AddressSanitizer and UndefinedBehaviorSanitizer (the
# end-to-end suite runs once, against that build: the same program, with every
# memory and undefined-behaviour check on), and the unit tests under
# ThreadSanitizer, then the unit tests built for Windows under wine. Builds the dev configuration's program too (-O2, its own
# warnings; CI's packaging and clang-tidy steps use it). Exits non-zero when
# anything fails. (CI runs more: see .ci/run.)
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || exit 1
# Build jobs: one per core, at most 8, so that the sanitizer builds' compilers
# fit in memory; KESTRUNE_JOBS overrides it. The windows and end-to-end
# scripts read the same variable.
cores=$(nproc)
export KESTRUNE_JOBS=${KESTRUNE_JOBS:-$((cores < 8 ? cores : 8))}
cmake --preset dev || exit 1
# The dev build's program (the -O2 build, with its own warnings) for CI's
# packaging and clang-tidy steps; its unit tests are the asan build's.
cmake --build --preset dev-program --parallel "$KESTRUNE_JOBS" || exit 1
cmake --preset asan || exit 1
cmake --build --preset asan --parallel "$KESTRUNE_JOBS" || exit 1
cmake --preset tsan || exit 1
cmake --build --preset tsan --parallel "$KESTRUNE_JOBS" || exit 1

failed=0
ctest --preset asan --parallel 2 || failed=1
# The end-to-end tests bind the dev service's fixed ports (3000, 3001): the
# script runs them several at a time, each in a private network namespace of
# its own where one can be made (one at a time where not), so that they and a
# running 'make run' (or anything else on those ports) do not get in each
# other's way, and fails on any sanitizer report in the programs' output.
scripts/asan_e2e.sh || failed=1
ctest --preset tsan --parallel 2 || failed=1
# The core and its unit tests built for Windows (mingw-w64), run under wine.
scripts/windows_test.sh || failed=1
# The Windows program itself under wine, end to end (prints its time).
scripts/wine_e2e.sh || failed=1

if [ "$failed" -ne 0 ]; then
  echo "test.sh: FAILED (see the output above; end-to-end logs and screenshots are in build/asan/e2e-output)" >&2
  exit 1
fi
echo "test.sh: all tests passed"
