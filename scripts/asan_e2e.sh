#!/usr/bin/env bash
# Builds the real program (and the dev service) with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset "asan", the same build whose unit tests
# `make test` runs) and runs the end-to-end tests against it (test preset
# "asan-e2e"), several at a time, each in a private network namespace of its
# own (the tests' ctest commands go through scripts/in_private_network.sh).
# Arguments go to ctest (e.g. -R test_spine, or -j 1 for one at a time).
# Tests at a time: KESTRUNE_JOBS (or the number of cores), but at least 2 and
# at most 4 (each is an ASan build of a WebKit program, mostly waiting on
# timers; 2 at a time still fit on a 2-core machine); 1 where no network
# namespace can be made, as the tests then share the dev service's fixed
# ports. Fails when a test fails or when any sanitizer report
# appears in the output of the programs the tests started, even in a test
# that passed (a report in a program a test then kills would go unseen).
# Leaks: detection is off for these programs (ASAN_OPTIONS=detect_leaks=0 in
# the preset): GTK, GLib, fontconfig and WebKit keep memory until exit, and the
# program ends through its main loop in every test. The unit tests under the
# asan preset keep leak detection on for the core.
set -uo pipefail
cd "$(dirname "$0")/.."

cmake --preset asan >/dev/null || exit 1
cmake --build --preset asan --parallel "${KESTRUNE_JOBS:-2}" || exit 1

output=build/asan/e2e-output
rm -rf "$output"
failed=0
jobs=${KESTRUNE_JOBS:-$(nproc)}
jobs=$(( jobs < 2 ? 2 : jobs > 4 ? 4 : jobs ))
if ! scripts/in_private_network.sh --check; then
  echo "asan_e2e.sh: no private network namespace here: the tests run one at a time on the shared network" >&2
  jobs=1
fi
ctest --preset asan-e2e --parallel "$jobs" "$@" || failed=1

pattern='ERROR: AddressSanitizer|runtime error: |SUMMARY: UndefinedBehaviorSanitizer'
reports=$(grep -rlE "$pattern" "$output" 2>/dev/null)
if [ -n "$reports" ]; then
  echo "asan_e2e.sh: sanitizer reports in:" >&2
  for file in $reports; do
    echo "== $file" >&2
    grep -E -A 30 "$pattern" "$file" | head -60 >&2
  done
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "asan_e2e.sh: FAILED (logs in $output)" >&2
  exit 1
fi
echo "asan_e2e.sh: the end-to-end tests passed under ASan+UBSan, no sanitizer report"
