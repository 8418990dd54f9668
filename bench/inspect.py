#!/usr/bin/env python3
"""Looks inside one run of each named program, for finding where memory and
idle CPU go: the process tree with PSS, the largest mappings of every process
kind, and CPU and context switches per thread over an idle window. Same set-up
as bench/run.py (Xvfb, private bus, dev service, signed in).

    bench/inspect.py [--idle 30] [--timer] [--no-build] ours floor
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import run  # noqa: E402
from kbench import proctree  # noqa: E402
from kbench.programs import fresh_env, launch  # noqa: E402


def show_memory(pids, dump):
    total, rows = proctree.memory(pids)
    with open(dump, "w") as f:
        json.dump({f"{pid} {label}": proctree.mappings(pid) for pid, label, *_ in rows}, f, indent=1)
    print(f"  PSS of the tree: {total / 1024:.1f} MiB")
    for pid, label, pss, rss, private in rows:
        print(f"    {pid:>7} {label:<34} PSS {pss / 1024:7.1f} MiB   RSS {rss / 1024:7.1f} MiB   "
              f"private {private / 1024:7.1f} MiB")
    for pid, label, *_ in rows:
        maps = sorted(proctree.mappings(pid).items(), key=lambda kv: kv[1], reverse=True)
        print(f"  largest mappings of {pid} {label} (PSS, private):")
        for name, (pss, private) in maps[:14]:
            print(f"    {pss / 1024:7.1f} MiB {private / 1024:7.1f} MiB  {name}")


def show_threads(window):
    rows = sorted(((cpu, sw, n, key) for key, (cpu, sw, n) in window.per_thread().items()), reverse=True)
    print(f"  CPU {window.cpu_seconds:.2f} s, {window.switches} context switches; per thread:")
    for cpu, sw, n, (pc, tc) in rows:
        if cpu or sw:
            print(f"    {pc + '/' + tc:<48}{' x' + str(n) if n > 1 else '':<5} {cpu:6.2f} s {sw:7d} cs")


def profile_start(bench, launched, program, perf_data):
    """perf from exec to ready (the program is killed as soon as the page is
    ready, so nothing after it is counted): CPU samples of the program's own
    process by thread, library and function."""
    try:
        ready = bench.wait_for("ready", lambda: bench.service.start_page_ready_after(launched.t0_ns), 120, launched,
                               every=0.02)
        children = proctree.children_of(launched.process.pid)
        for pid in proctree.tree(children):
            os.kill(pid, signal.SIGKILL)
        print(f"== {program.title} under perf: ready after {(ready - launched.t0_ns) / 1e9:.2f} s")
        launched.process.wait(timeout=60)
    finally:
        launched.stop()
    ui = str(children[0]) if children else ""
    for sort in ("pid", "dso", "sym"):
        cmd = ["perf", "report", "-i", perf_data, "--no-children", "-n", "--sort", sort, "--stdio", "-g", "none",
               "--percent-limit", "0.8"]
        if sort != "pid":
            cmd += ["--pid", ui]
        result = subprocess.run(cmd, capture_output=True, text=True)
        print(f"-- by {sort}{' (the program process ' + ui + ')' if sort != 'pid' else ''}")
        print("\n".join(line for line in result.stdout.splitlines() if line and not line.startswith("#")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("programs", nargs="+", choices=("ours", "floor", "chromium"))
    parser.add_argument("--idle", type=float, default=30.0)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--timer", action="store_true", help="with a running timer")
    parser.add_argument("--perf", action="store_true",
                        help="profile from start to ready with perf (cpu-clock samples) instead")
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--shared-network", action="store_true")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    bench_args = run.parse_args(["--programs", ",".join(args.programs), "--quiet-wait", "0",
                                 "--sample-every", "1", "--idle", str(args.idle), "--settle", str(args.settle)]
                                + (["--no-build"] if args.no_build else [])
                                + (["--shared-network"] if args.shared_network else []))
    if not args.inner:
        bench_args.inner = False
        if not args.no_build:
            run.outer_build(bench_args)
        run.reexec_inside(__file__, sys.argv[1:], args.shared_network)
    bench = run.Bench(bench_args)
    try:
        bench.start()
        for name in args.programs:
            program = bench.programs[name]
            root = os.path.join(bench.tmp, f"inspect-{name}")
            env = fresh_env(bench.base_env, root)
            argv = program.command(root, env)
            perf_data = os.path.join(bench.out_dir, f"perf-{name}.data")
            if args.perf:
                argv = ["perf", "record", "-q", "-e", "cpu-clock", "-F", "1999", "--call-graph", os.environ.get("KBENCH_CALL_GRAPH", "fp"), "-o", perf_data, "--", *argv]
            launched = launch(argv, env, os.path.join(bench.out_dir, f"inspect-{name}.log"), bench.infrastructure())
            if args.perf:
                profile_start(bench, launched, program, perf_data)
                continue
            try:
                ready = bench.wait_for("ready", lambda: bench.service.start_page_ready_after(launched.t0_ns), 120,
                                       launched)
                print(f"== {program.title}: ready after {(ready - launched.t0_ns) / 1e9:.2f} s")
                time.sleep(args.settle)
                show_memory(launched.pids(), os.path.join(bench.out_dir, f"inspect-{name}-smaps.json"))
                if args.timer:
                    bench.service.start_timer()
                    time.sleep(25)
                show_threads(bench.window(launched))
            finally:
                bench.service.stop_timer()
                launched.stop()
    finally:
        bench.stop()


if __name__ == "__main__":
    main()
