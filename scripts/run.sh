#!/usr/bin/env bash
# Builds what a development run needs (the program and the dev service: build
# preset dev-run, as many jobs as the machine has cores) and runs Kestrune
# Desktop against the dev service (pages on http://localhost:3000/, API on
# http://localhost:3001/api/v1).
#
#   scripts/run.sh [--real-profile] [PROGRAM ARGUMENTS...]
#
# The program runs with a profile of its own in build/run/profile/ (its
# XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME), so the
# launch-at-login entry, the kestrune: scheme handler, mimeapps.list, the
# settings, the log and the web data of a development run land there and not
# in the user's ~/.config and ~/.local/share. The user's own folders are still
# read for the system browser (XDG_CONFIG_DIRS and XDG_DATA_DIRS start with
# them), and the browser is started with the user's own XDG variables
# (KESTRUNE_USER_*). --real-profile runs with the user's profile instead.
# Other arguments go to the program (e.g. scripts/run.sh --autostart).
#
# On a desktop (DISPLAY or WAYLAND_DISPLAY set) the windows open there; without
# one the program runs on a private Xvfb display (invisible), with a private
# D-Bus session unless one is set. The dev service's request lines go to
# build/run/devservice.log; the program's own output stays on the terminal.
# Ctrl+C stops the program, then the dev service, and the script ends with the
# program's status (0); before the program runs it ends with 130. The dev
# service also stops when the program ends.
#
# With KESTRUNE_BIN and KESTRUNE_DEVSERVICE set, those programs run and
# nothing is built (the end-to-end tests run their own build's programs so);
# KESTRUNE_RUN_DIR moves build/run/; KESTRUNE_DEVSERVICE_ARGS are the dev
# service's options (e.g. --test-driver).
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "run.sh: $*"; }

real_profile=0
if [ "${1:-}" = "--real-profile" ]; then
  real_profile=1
  shift
fi

run_dir=${KESTRUNE_RUN_DIR:-$PWD/build/run}
if [ -n "${KESTRUNE_BIN:-}" ] && [ -n "${KESTRUNE_DEVSERVICE:-}" ]; then
  program=$KESTRUNE_BIN
  devservice=$KESTRUNE_DEVSERVICE
else
  scripts/setup.sh
  jobs=$(nproc)
  mkdir -p build
  say "configuring build/dev (cmake --preset dev; output in build/dev-configure.log)"
  if ! cmake --preset dev >build/dev-configure.log 2>&1; then
    cat build/dev-configure.log >&2
    exit 1
  fi
  say "building the program and the dev service with $jobs jobs (cmake --build --preset dev-run; a first build takes a few minutes, later ones seconds)"
  cmake --build --preset dev-run --parallel "$jobs"
  program=build/dev/kestrune
  devservice=build/dev/devservice/kestrune_devservice
fi
mkdir -p "$run_dir"
devservice_log=$run_dir/devservice.log

# The helpers run in sessions of their own (setsid), so Ctrl+C in the terminal
# reaches only this script and the program; they are stopped here, in order,
# once the program has ended.
devservice_pid=""
xvfb_pid=""
bus_pid=""
stop_pid() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null || true
  fi
}
stop_helpers() {
  stop_pid "$bus_pid"
  stop_pid "$xvfb_pid"
  stop_pid "$devservice_pid"
}
trap stop_helpers EXIT
interrupted=0
# While the program runs, Ctrl+C reaches it as well: it quits through its main
# loop and this script goes on below. Before and after, the script ends here.
trap 'interrupted=1; [ -n "${program_running:-}" ] || exit 130' INT
trap 'exit 143' TERM

read -r -a devservice_args <<<"${KESTRUNE_DEVSERVICE_ARGS:-}"
setsid "$devservice" "${devservice_args[@]}" >"$devservice_log" 2>&1 </dev/null &
devservice_pid=$!
for _ in $(seq 1 100); do
  if curl -fsS -o /dev/null --noproxy '*' http://127.0.0.1:3001/health 2>/dev/null; then break; fi
  if ! kill -0 "$devservice_pid" 2>/dev/null; then
    tail -n 5 "$devservice_log" >&2
    say "the dev service did not start (is port 3000 or 3001 in use, e.g. by another 'make run'?)" >&2
    exit 1
  fi
  sleep 0.1
done
say "dev service up: pages http://localhost:3000/, API http://localhost:3001/api/v1 (sign in with any email and the password \"dev\"); its requests are logged in $devservice_log"

if [ "$real_profile" -eq 0 ]; then
  profile=$run_dir/profile
  mkdir -p -m 700 "$profile" "$profile/config" "$profile/data" "$profile/cache" "$profile/state"
  user_config=${XDG_CONFIG_HOME:-$HOME/.config}
  user_data=${XDG_DATA_HOME:-$HOME/.local/share}
  # The values the system browser is started with: the user's own (empty means unset).
  export KESTRUNE_USER_XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-}"
  export KESTRUNE_USER_XDG_DATA_HOME="${XDG_DATA_HOME:-}"
  export KESTRUNE_USER_XDG_CACHE_HOME="${XDG_CACHE_HOME:-}"
  export KESTRUNE_USER_XDG_STATE_HOME="${XDG_STATE_HOME:-}"
  export KESTRUNE_USER_XDG_CONFIG_DIRS="${XDG_CONFIG_DIRS:-}"
  export KESTRUNE_USER_XDG_DATA_DIRS="${XDG_DATA_DIRS:-}"
  # Read, never written: the user's default browser (mimeapps.list) and the
  # browsers installed for the user alone (~/.local/share/applications).
  export XDG_CONFIG_DIRS="$user_config:${XDG_CONFIG_DIRS:-/etc/xdg}"
  export XDG_DATA_DIRS="$user_data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  export XDG_CONFIG_HOME=$profile/config
  export XDG_DATA_HOME=$profile/data
  export XDG_CACHE_HOME=$profile/cache
  export XDG_STATE_HOME=$profile/state
  say "the program's own profile: $profile (settings and log: $XDG_CONFIG_HOME/app.kestrune.desktop/; 'scripts/run.sh --real-profile' runs with yours)"
else
  say "running with your own profile (${XDG_CONFIG_HOME:-$HOME/.config}, ${XDG_DATA_HOME:-$HOME/.local/share}): the program registers its launch at login and the kestrune: links there"
fi

export NO_AT_BRIDGE=1
export NO_PROXY="localhost,127.0.0.1,127.0.0.2${NO_PROXY:+,$NO_PROXY}"
export no_proxy="$NO_PROXY"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # A free display number, locked in /tmp as X servers lock them (Xvfb
  # -displayfd takes no lock: a server in another network namespace, such as
  # another end-to-end test's, would take the same number and replace the
  # display's socket in /tmp/.X11-unix). A number another server takes first
  # ends ours at start; the next one is tried. Started with SIGUSR1 ignored,
  # an X server sends its parent SIGUSR1 once it takes connections (the trap
  # stays: a server would send it again after a reset). -noreset: the display
  # stays up as it is when its last client leaves (the program restarting
  # after an update, a tool's short visit), instead of resetting while the
  # next client connects.
  display_number=""
  xvfb_ready=0
  trap 'xvfb_ready=1' USR1
  first=$(( $$ % 400 ))
  for i in $(seq 0 399); do
    number=$(( 500 + (first + i) % 400 ))
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    xvfb_ready=0
    (trap '' USR1; exec setsid Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null \
      2>"$run_dir/xvfb.log" </dev/null) &
    xvfb_pid=$!
    for _ in $(seq 1 150); do
      [ "$xvfb_ready" -eq 1 ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ "$xvfb_ready" -eq 1 ]; then
      display_number=$number
      break
    fi
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      cat "$run_dir/xvfb.log" >&2
      say "Xvfb did not start" >&2
      exit 1
    fi
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  if [ -z "$display_number" ]; then
    cat "$run_dir/xvfb.log" >&2
    say "Xvfb did not start (no free display number)" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
  say "no display (DISPLAY and WAYLAND_DISPLAY are unset): running on a private Xvfb display $DISPLAY, so the windows are not visible."
  say "to see them, run 'make run' in a desktop session (or over 'ssh -X')."
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    # dbus-daemon --fork starts a session of its own; it prints its address, then its pid.
    { read -r DBUS_SESSION_BUS_ADDRESS && read -r bus_pid; } < <(dbus-daemon --session --fork --nopidfile \
      --print-address=1 --print-pid=1 </dev/null 2>"$run_dir/dbus.log")
    export DBUS_SESSION_BUS_ADDRESS
  fi
fi
say "starting $program; press Ctrl+C to stop it and the dev service"

status=0
program_running=1
"$program" "$@" || status=$?
program_running=
# After Ctrl+C the script ends with the program's status (0 when it quit
# cleanly), so make reports no error; make itself then ends by the SIGINT it
# got too, which a shell shows as status 130.
if [ "$interrupted" -eq 1 ]; then
  say "stopped by Ctrl+C: kestrune ended with status $status; stopping the dev service"
else
  say "kestrune ended with status $status; stopping the dev service"
fi
exit "$status"
