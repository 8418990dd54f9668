#!/usr/bin/env bash
# Builds and runs every test: unit and end-to-end tests of the development
# build, then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and under ThreadSanitizer. Exits non-zero when
# anything fails. (CI runs more: see .ci/run.)
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || exit 1
cmake --preset dev || exit 1
cmake --build --preset dev --parallel 2 || exit 1
cmake --preset asan || exit 1
cmake --build --preset asan --parallel 2 || exit 1
cmake --preset tsan || exit 1
cmake --build --preset tsan --parallel 2 || exit 1

failed=0
# The end-to-end tests bind the dev service's fixed ports (3000, 3001); they
# run in a private network namespace where one can be made, so that a running
# 'make run' (or anything else on those ports) does not get in their way.
scripts/in_private_network.sh ctest --preset dev --parallel 2 || failed=1
ctest --preset asan --parallel 2 || failed=1
ctest --preset tsan --parallel 2 || failed=1

if [ "$failed" -ne 0 ]; then
  echo "test.sh: FAILED (see the output above; end-to-end logs and screenshots are in build/dev/e2e-output)" >&2
  exit 1
fi
echo "test.sh: all tests passed"
