#!/usr/bin/env bash
# Builds the development configuration and runs Kestrune Desktop against the
# dev service (pages on http://localhost:3000/, API on http://localhost:3001/api/v1).
# Arguments are passed to the program (e.g. scripts/run.sh --autostart).
# On a desktop (DISPLAY or WAYLAND_DISPLAY set) the windows open there; without
# one the program runs under xvfb-run, invisible. The dev service stops when
# the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset dev
cmake --build --preset dev --parallel 2

program=build/dev/kestrune
devservice=build/dev/devservice/kestrune_devservice

devservice_pid=""
stop_devservice() {
  if [ -n "$devservice_pid" ] && kill -0 "$devservice_pid" 2>/dev/null; then
    kill "$devservice_pid" 2>/dev/null || true
    wait "$devservice_pid" 2>/dev/null || true
  fi
}
trap stop_devservice EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$devservice" &
devservice_pid=$!
for _ in $(seq 1 100); do
  if curl -fsS -o /dev/null --noproxy '*' http://127.0.0.1:3001/health 2>/dev/null; then break; fi
  if ! kill -0 "$devservice_pid" 2>/dev/null; then
    echo "run.sh: the dev service did not start (is port 3000 or 3001 in use, e.g. by another 'make run'?)" >&2
    exit 1
  fi
  sleep 0.1
done
echo "run.sh: dev service up: pages http://localhost:3000/, API http://localhost:3001/api/v1 (sign in with any email and password \"dev\")"

export NO_AT_BRIDGE=1
export NO_PROXY="localhost,127.0.0.1,127.0.0.2${NO_PROXY:+,$NO_PROXY}"
export no_proxy="$NO_PROXY"
status=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$program" "$@" || status=$?
else
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): running under xvfb-run -a, so the windows are not visible."
  echo "run.sh: to see them, run 'make run' in a desktop session (or over 'ssh -X'). Press Ctrl+C to stop."
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$program" "$@" || status=$?
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@" || status=$?
  fi
fi
echo "run.sh: kestrune ended with status $status"
exit "$status"
