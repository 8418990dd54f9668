#!/usr/bin/env bash
# Runs the Windows program's end-to-end tests: kestrune.exe (the windows
# preset's build) under wine, each test in a wine prefix of its own on its own
# X display with openbox and trayer, against the dev service (a Linux
# program: KESTRUNE_DEVSERVICE, else the asan or dev build's, else built
# here with the dev preset). Test preset "wine-e2e"; arguments go to ctest
# (e.g. -R test_shell). Tests at a time: KESTRUNE_JOBS, at least 2 and at most
# 4, each in a private network namespace of its own (1 where none can be
# made). The first test makes the template prefix the others copy (about
# 10 s, once per build folder). Prints how long it took.
set -uo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

devservice=${KESTRUNE_DEVSERVICE:-}
if [ -z "$devservice" ]; then
  for dir in build/asan build/dev; do
    if [ -x "$dir/devservice/kestrune_devservice" ]; then
      devservice=$PWD/$dir/devservice/kestrune_devservice
      break
    fi
  done
fi
if [ -z "$devservice" ]; then
  { cmake --preset dev >/dev/null && cmake --build --preset dev --target kestrune_devservice --parallel "${KESTRUNE_JOBS:-2}"; } || exit 1
  devservice=$PWD/build/dev/devservice/kestrune_devservice
fi
export KESTRUNE_DEVSERVICE=$devservice

cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows --parallel "${KESTRUNE_JOBS:-2}" || exit 1

rm -rf build/windows/wine-e2e-output build/windows/wine-e2e/prefixes
jobs=${KESTRUNE_JOBS:-$(nproc)}
jobs=$(( jobs < 2 ? 2 : jobs > 4 ? 4 : jobs ))
if ! scripts/in_private_network.sh --check; then
  echo "wine_e2e.sh: no private network namespace here: the tests run one at a time on the shared network" >&2
  jobs=1
fi
ctest --preset wine-e2e --parallel "$jobs" "$@"
status=$?
echo "wine_e2e: the Windows program's end-to-end tests took $(($(date +%s) - start)) s (exit status $status)"
if [ "$status" -ne 0 ]; then
  echo "wine_e2e.sh: FAILED (logs and screenshots in build/windows/wine-e2e-output)" >&2
fi
exit "$status"
