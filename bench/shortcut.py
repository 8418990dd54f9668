#!/usr/bin/env python3
"""Times showing the hidden timer window: from the program's global shortcut
pressed anywhere on the desktop (xdotool) to the window being mapped, beside
bench_floor showing its own hidden, already-loaded timer window on SIGUSR1 (a
signal sent by a spawned `kill`, so that both sides pay for one process start).

Same set-up as bench/run.py (Xvfb with openbox, a private bus, the dev service,
signed in). Each program starts, its timer window is shown once and hidden (the
program's first showing also places it), then --presses times: hide with the
close button, wait for the unmap, press, and wait for the window's MapNotify,
read from `xev` watching that window. Prints the median and min–max of each,
their ratio, and how many times the timer page was requested during the presses
(showing an already-loaded window must not reload it).

    bench/shortcut.py [--presses 20] [--no-build] [--shared-network]
"""

import argparse
import json
import os
import select
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import run  # noqa: E402
from kbench.programs import IDENTIFIER, fresh_env, launch  # noqa: E402

SHORTCUT = "CTRL+ALT+K"
SHORTCUT_KEYS = "ctrl+alt+k"
TITLES = {"ours": "Kestrune Timer", "floor": "Kestrune floor timer"}
TIMER_PAGE = "/popover"


class WindowWatch:
    """`xev` on one window's structure events, read line by line."""

    def __init__(self, env, window):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-id", window, "-event", "structure"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.buffer = b""
        time.sleep(0.5)  # xev has selected the events once it has started

    def wait_for(self, event, timeout=10.0):
        """The CLOCK_MONOTONIC time the line naming event was read."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                if line.startswith(event.encode() + b" event"):
                    return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"no {event} within {timeout} s")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise RuntimeError("xev ended")
                self.buffer += chunk

    def drain(self):
        while select.select([self.process.stdout], [], [], 0)[0]:
            if not os.read(self.process.stdout.fileno(), 65536):
                break
        self.buffer = b""

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=5)


def find_window(env, title, timeout=30.0):
    """The window named title, once it is shown."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                               capture_output=True,
                               text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    raise RuntimeError(f"no window named {title!r}")


def timer_page_requests(bench, since):
    return sum(1 for r in bench.service.requests_since(since) if r.get("path", "").split("?")[0] == TIMER_PAGE)


def measure(bench, name, presses):
    program = bench.programs[name]
    root = os.path.join(bench.tmp, f"shortcut-{name}")
    env = fresh_env(bench.base_env, root)
    if name == "ours":
        config = os.path.join(env["XDG_CONFIG_HOME"], IDENTIFIER)
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "popover-prefs.json"), "w", encoding="utf-8") as prefs:
            prefs.write(json.dumps({"alwaysOnTop": False, "shortcut": SHORTCUT}, separators=(",", ":")))
    argv = program.command(root, env)
    launched = launch(argv, env, os.path.join(bench.out_dir, f"shortcut-{name}.log"), bench.infrastructure())
    press = (["xdotool", "key", "--delay", "0", SHORTCUT_KEYS] if name == "ours"
             else ["kill", "-USR1", str(launched.process.pid)])
    try:
        bench.wait_for("ready", lambda: bench.service.start_page_ready_after(launched.t0_ns), 120, launched)
        time.sleep(3)  # the timer page has loaded and the shortcut is grabbed
        subprocess.run(press, env=env, check=True)  # the first showing (ours places the window then)
        window = find_window(env, TITLES[name])
        watch = WindowWatch(env, window)
        try:
            since = bench.service.last_request_seq()
            times = []
            for _ in range(presses):
                subprocess.run(["wmctrl", "-i", "-c", window], env=env, check=True)
                watch.wait_for("UnmapNotify")
                time.sleep(0.3)
                watch.drain()
                start = time.monotonic()
                subprocess.Popen(press, env=env)
                times.append(watch.wait_for("MapNotify") - start)
            reloads = timer_page_requests(bench, since)
            # The press tool's own cost (process start to exit), while the
            # window is shown and a press changes nothing.
            tool = []
            for _ in range(presses):
                start = time.monotonic()
                subprocess.run(press, env=env, check=True)
                tool.append(time.monotonic() - start)
                time.sleep(0.05)
        finally:
            watch.stop()
        return times, reloads, tool
    finally:
        launched.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--presses", type=int, default=20)
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--shared-network", action="store_true")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    bench_args = run.parse_args(["--programs", "ours,floor", "--quiet-wait", "0"]
                                + (["--no-build"] if args.no_build else [])
                                + (["--shared-network"] if args.shared_network else []))
    if not args.inner:
        if not args.no_build:
            run.outer_build(bench_args)
        run.reexec_inside(__file__, sys.argv[1:], args.shared_network)
    bench = run.Bench(bench_args)
    results = {}
    try:
        bench.start()
        for name in ("ours", "floor"):
            results[name] = measure(bench, name, args.presses)
    finally:
        bench.stop()
    print(f"hidden timer window shown, {args.presses} presses each (ms, median and min–max):")
    for name, label in (("ours", "kestrune, global shortcut"), ("floor", "bench_floor, SIGUSR1")):
        times, reloads, tool = results[name]
        ms = [t * 1000 for t in times]
        print(f"  {label:<28} {statistics.median(ms):7.1f} ({min(ms):.1f}–{max(ms):.1f}); "
              f"the press tool alone {statistics.median(tool) * 1000:.1f}; "
              f"timer page requested {reloads} time(s) during the presses")
    ratio = statistics.median(results["ours"][0]) / statistics.median(results["floor"][0])
    print(f"  ours / floor (medians): {ratio:.2f}")


if __name__ == "__main__":
    main()
