#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang 19) and runs each for a
# given time, one process each, one after the other:
#
#   scripts/fuzz.sh [--merge] SECONDS [TARGET...]
#
# TARGET is a name from tests/fuzz/CMakeLists.txt (all of them by default).
# Each run starts from the seeds in tests/fuzz/corpus/<target>/ and what
# earlier runs found (build/fuzz/corpus/<target>/, where new inputs go); a
# failing input is saved as build/fuzz/artifacts/<target>/crash-…, and the
# whole output is in build/fuzz/logs/<target>.log. --merge then adds the
# inputs that reach new code, minimised, to the seeds in the repository.
# Exits non-zero when a target failed.
set -uo pipefail
cd "$(dirname "$0")/.."

merge=0
if [ "${1:-}" = "--merge" ]; then
  merge=1
  shift
fi
seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [--merge] SECONDS [TARGET...]" >&2
  exit 2
fi
shift

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz --parallel 2 || exit 1

build=build/fuzz
mapfile -t known < "$build/fuzzers/targets.txt"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${known[@]}")

failed=()
for target in "${targets[@]}"; do
  if ! printf '%s\n' "${known[@]}" | grep -qx -- "$target"; then
    echo "fuzz.sh: no fuzz target named '$target' (known: ${known[*]})" >&2
    exit 2
  fi
  seeds="tests/fuzz/corpus/$target"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/logs/$target.log"
  mkdir -p "$seeds" "$corpus" "$artifacts" "$build/logs"

  start=$(date +%s)
  "$build/fuzzers/fuzz_$target" "$corpus" "$seeds" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1
  status=$?
  elapsed=$(( $(date +%s) - start ))

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  done_line=$(grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -1)
  coverage=$(sed -nE 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/cov \1, ft \2, corpus \3/p' <<<"$done_line")
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: ${elapsed} s, ${runs:-?} runs, ${coverage:-no stats}: no failure"
  else
    echo "fuzz $target: FAILED after ${elapsed} s (exit $status); input in $artifacts/, output in $log"
    grep -E 'ERROR: |runtime error|fuzz property failed|SUMMARY' "$log" | head -5 | sed 's/^/  /'
    failed+=("$target")
  fi

  if [ "$merge" -eq 1 ]; then
    "$build/fuzzers/fuzz_$target" -merge=1 "$seeds" "$corpus" >>"$log" 2>&1 ||
      echo "fuzz.sh: merging into $seeds failed (see $log)" >&2
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz.sh: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets ran ${seconds} s each, no failure"
