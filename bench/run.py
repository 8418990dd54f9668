#!/usr/bin/env python3
"""Benchmarks Kestrune Desktop against the floor of its stack (a bare WebKitGTK
program of the same shape, bench_floor) and against what a user would pick
instead (chromium --app), in one run:

  start→ready   process start (CLOCK_MONOTONIC just before exec) to the start
                page's "/ready" request as the dev service stamped it
  PSS           of the whole process tree 10 s after ready
  idle CPU      CPU seconds and context switches of the whole tree over 30 s,
                first with no timer running, then with a running timer, then
                "in the tray": the timer still running, every window of the
                program minimized (our timer window stays hidden), so that
                only the tray and the poller work

With --tray-window MINUTES the run is about the tray instead: after the PSS
sample a timer is started, every window minimized, and after --tray-settle
seconds hidden (60) the tree is measured minute by minute for MINUTES minutes
(WebKit and chromium both stretch a hidden page's timers the longer it stays
hidden, so a 30 s window right after minimizing is not what a user in the tray
costs); the 30 s idle windows are left out then. The pointer moves a pixel
before each minute, as when the user works in other programs (with no input at
all our time-away watch would start checking for the user's return). The report has the per-minute
figures, with their ranges, and ours against the others minute by minute.

With --static the start page and the timer page are static pages with no
timers of their own (the dev service's --static-pages): the idle figures are
then the programs' own cost, which the dev pages' once-a-second redraws hide.
Only start→ready, PSS and the idle window with no timer are measured then.

Under Xvfb with openbox, a private session bus (dbus-run-session) with a
StatusNotifierWatcher, a private network namespace where one can be made, and
the dev service. Every program starts signed in (the session in the start
page's localStorage). A warm-up round, then --rounds rounds, the programs'
order rotated each round. Prints medians with min–max, paired ratios and the
targets, and writes bench/RESULTS.md.

    bench/run.py [--rounds N] [--programs ours,floor,chromium] [--no-build] ...
"""

import argparse
import ctypes
import datetime
import json
import os
import platform
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)

from kbench import proctree, report, seeding, stats  # noqa: E402
from kbench.desktop import Desktop  # noqa: E402
from kbench.programs import Chromium, Floor, Ours, fresh_env, launch, reap_adopted  # noqa: E402
from kbench.service import DevService, monotonic_ns, running_timer_reads  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
# Other people's builds on a shared machine: wait for them to end.
BUILD_TOOLS = {"cc1plus", "cc1", "collect2", "ld", "ninja", "ctest"}
# Between runs nothing of ours works: more busy CPU than this (in cores) is someone else's.
QUIET_CORES = 0.15
# Processes of other WebKit or chromium programs share our libraries' pages and
# so lower our PSS: the PSS sample is only comparable without them.
SHARERS = {"WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess", "chromium", "chrome_crashpad_handler",
           "kestrune", "bench_floor"}


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3,
                        help="measured rounds after the warm-up round (default 3: about 15 minutes)")
    parser.add_argument("--programs", default="ours,floor,chromium", help="which programs, comma-separated")
    parser.add_argument("--idle", type=float, default=30.0, help="length of each idle window in seconds (30)")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds from ready to the PSS sample (10)")
    parser.add_argument("--static", action="store_true",
                        help="static pages with no timers (the programs' own idle cost); no timer windows")
    parser.add_argument("--startup-only", action="store_true",
                        help="measure only start→ready (and the CPU used until then): quick, for many rounds")
    parser.add_argument("--tray-window", type=float, default=0.0, metavar="MINUTES",
                        help="measure the tray (timer running, every window minimized) minute by minute for "
                             "MINUTES minutes instead of the 30 s idle windows (for example 10)")
    parser.add_argument("--tray-settle", type=float, default=60.0, metavar="SECONDS",
                        help="with --tray-window: seconds hidden before the first minute is measured (60)")
    parser.add_argument("--sample-every", type=float, default=1.0,
                        help="seconds between the samples of threads in a window (1)")
    parser.add_argument("--quiet-wait", type=float, default=180.0,
                        help="before each run, wait up to this long for other builds and tests on the machine "
                             "to end (180; 0 to not wait)")
    parser.add_argument("--nice", type=int, default=-10,
                        help="niceness of everything the benchmark starts (default -10, so that other work on a "
                             "shared machine disturbs it less; needs root, else it stays at 0)")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "dev"))
    parser.add_argument("--no-build", action="store_true", help="use the binaries already built")
    parser.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"),
                        help="where to write the report ('-' for nowhere)")
    parser.add_argument("--no-window-manager", action="store_true")
    parser.add_argument("--shared-network", action="store_true",
                        help="do not move into a private network namespace")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    args.programs = [p.strip() for p in args.programs.split(",") if p.strip()]
    for p in args.programs:
        if p not in stats.PROGRAMS:
            parser.error(f"unknown program {p!r} (use {', '.join(stats.PROGRAMS)})")
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")
    if args.tray_window < 0 or (args.tray_window and (args.static or args.startup_only)):
        parser.error("--tray-window takes a positive number of minutes and goes with neither --static "
                     "nor --startup-only")
    return args


def say(text):
    print(f"[bench {time.strftime('%H:%M:%S')}] {text}", flush=True)


# ---------------------------------------------------------------- outer side

def binaries(args):
    return {"ours": os.path.join(args.build_dir, "kestrune"),
            "floor": os.path.join(args.build_dir, "bench_floor"),
            "devservice": os.path.join(args.build_dir, "devservice", "kestrune_devservice"),
            "chromium": shutil.which("chromium") or "/usr/bin/chromium"}


def outer_build(args):
    if not os.path.exists(os.path.join(args.build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "dev"], cwd=REPO, check=True)
    subprocess.run(["cmake", "--build", args.build_dir, "--parallel", "2", "--target", "kestrune",
                    "kestrune_devservice", "bench_floor"], cwd=REPO, check=True)


def reexec_inside(script, argv, shared_network):
    """Runs script again with --inner, inside a private session bus and, unless
    shared_network, a private network namespace."""
    cmd = ["dbus-run-session", "--", sys.executable, os.path.abspath(script), "--inner", *argv]
    if not shared_network:
        cmd = [os.path.join(REPO, "scripts", "in_private_network.sh"), *cmd]
    os.execvp(cmd[0], cmd)


def outer(args, argv):
    if not args.no_build:
        outer_build(args)
    found = binaries(args)
    needed = ["devservice"] + [p for p in args.programs]
    missing = [found[n] for n in needed if not os.path.exists(found[n])]
    if missing:
        sys.exit("bench: missing " + ", ".join(missing) + " (build first, and run scripts/setup.sh for chromium)")
    for tool in ("Xvfb", "dbus-run-session"):
        if shutil.which(tool) is None:
            sys.exit(f"bench: {tool} is missing: run scripts/setup.sh")
    env = dict(os.environ)
    env["KBENCH_COMMAND"] = " ".join(shlex.quote(a) for a in ["bench/run.py", *argv])
    inner_cmd = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inner", *argv]
    if not args.shared_network:
        inner_cmd = [os.path.join(REPO, "scripts", "in_private_network.sh"), *inner_cmd]
    os.execvpe(inner_cmd[0], inner_cmd, env)


# ---------------------------------------------------------------- inner side

def _all_cpu_ticks():
    ticks = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = proctree.proc_stat(entry)
            if stat is not None:
                ticks[entry] = (stat[0], stat[3])
    return ticks


def foreign_sharers(ours=()):
    """Pids of WebKit and chromium programs on the machine that are not ours."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in ours:
            try:
                exe = os.path.basename(os.readlink(f"/proc/{entry}/exe"))
            except OSError:
                continue
            if exe in SHARERS:
                found.append(int(entry))
    return found


def foreign_load(span=2.0):
    """What else keeps the machine busy now: build tools by name, and any
    process using a noticeable share of a core over `span` seconds. Called
    between runs, when nothing of ours works."""
    before = _all_cpu_ticks()
    time.sleep(span)
    after = _all_cpu_ticks()
    busy, names = 0.0, set()
    for pid, (comm, ticks) in after.items():
        if comm in BUILD_TOOLS:
            names.add(comm)
        cores = (ticks - before.get(pid, (comm, ticks))[1]) / proctree.CLK_TCK / span
        busy += cores
        if cores > 0.05:
            names.add(comm)
    sharers = foreign_sharers()
    if sharers:
        names.add(f"{len(sharers)} WebKit/chromium processes")
    quiet = busy < QUIET_CORES and not (names & BUILD_TOOLS) and not sharers
    return [] if quiet else sorted(names) or [f"{busy:.2f} cores busy"]


class Bench:
    def __init__(self, args):
        self.args = args
        self.bin = binaries(args)
        stamp = time.strftime("%Y%m%d-%H%M%S")
        self.out_dir = os.path.join(args.build_dir, "bench-output", stamp)
        os.makedirs(self.out_dir, exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix="kestrune-bench-")
        self.desktop = Desktop(REPO, self.out_dir, window_manager=not args.no_window_manager)
        self.service = DevService(self.bin["devservice"], self.out_dir, static_pages=args.static)
        self.base_env = None
        self.programs = {}
        self.runs = []
        self.noise = {"waited_s": 0.0, "gave_up": 0, "seen": set(), "loadavg": []}
        self.niceness = 0

    # ---- set-up ----

    def start(self):
        self.niceness = os.nice(0)
        if self.args.nice != self.niceness:
            try:
                self.niceness = os.nice(self.args.nice - self.niceness)
            except PermissionError:
                say(f"warning: cannot change the niceness to {self.args.nice}; staying at {self.niceness}")
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            say("warning: cannot become the subreaper; orphaned helper processes may be missed")
        self.desktop.start()
        self.base_env = self.desktop.env(os.environ)
        self.service.start()
        self.service.sign_in()
        items = self.service.local_storage_items()
        say(f"display {self.desktop.display}, dev service up, signed in as {items['kestrune_email']}")
        webkit_profile = chromium_profile = None
        if {"ours", "floor"} & set(self.args.programs):
            webkit_profile = seeding.seed_webkit(self.bin["floor"], os.path.join(self.tmp, "seed-webkit"), items,
                                                 self.base_env, os.path.join(self.out_dir, "seed-webkit.log"))
        if "chromium" in self.args.programs:
            chromium_profile = seeding.seed_chromium(self.bin["chromium"], os.path.join(self.tmp, "seed-chromium"),
                                                     items, self.base_env,
                                                     os.path.join(self.out_dir, "seed-chromium.log"))
        say("signed-in profiles ready")
        kinds = {"ours": (Ours, webkit_profile), "floor": (Floor, webkit_profile),
                 "chromium": (Chromium, chromium_profile)}
        for name in self.args.programs:
            cls, profile = kinds[name]
            self.programs[name] = cls(self.bin[name], profile)

    def infrastructure(self):
        pids = set(self.desktop.pids())
        if self.service.process:
            pids.add(self.service.process.pid)
        return pids

    def stop(self):
        self.service.stop()
        self.desktop.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- one run of one program ----

    def wait_quiet(self):
        limit = self.args.quiet_wait
        start = time.monotonic()
        busy = foreign_load()
        if busy:
            self.noise["seen"].update(busy)
            say(f"waiting for other work on the machine to end: {', '.join(busy)}")
        while busy and time.monotonic() - start < limit:
            time.sleep(3)
            busy = foreign_load()
            self.noise["seen"].update(busy)
        self.noise["waited_s"] += time.monotonic() - start
        if busy:
            self.noise["gave_up"] += 1
            say(f"measuring anyway, still running: {', '.join(busy)}")
        with open("/proc/loadavg") as f:
            self.noise["loadavg"].append(float(f.read().split()[0]))

    def window(self, launched, seconds=None):
        w = proctree.Window(launched.roots)
        w.start()
        end = time.monotonic() + (self.args.idle if seconds is None else seconds)
        while True:
            left = end - time.monotonic()
            if left <= 0:
                break
            time.sleep(min(self.args.sample_every, left))
            if time.monotonic() < end:
                w.sample()
        w.finish()
        return w

    def wait_for(self, what, test, timeout, launched, every=0.1):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            got = test()
            if got:
                return got
            if not launched.alive():
                raise RuntimeError(f"the program ended while waiting for {what}")
            time.sleep(every)
        return None

    def tray_title(self):
        probe = os.path.join(REPO, "tests", "e2e", "tray_tools", "sni_probe.py")
        result = subprocess.run(["/usr/bin/python3", probe, "props"], env=self.base_env, capture_output=True,
                                text=True, timeout=20)
        if result.returncode != 0:
            return None
        try:
            props = json.loads(result.stdout)
        except ValueError:
            return None
        # The clock is the label beside the icon; the title is the program's name.
        return props.get("label") or props.get("Title")

    def minimize_all(self, launched):
        """Minimizes every shown window of the program's processes; returns how many."""
        count = 0
        for pid in launched.pids():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=self.base_env,
                                   capture_output=True, text=True, timeout=20)
            for window in found.stdout.split():
                done = subprocess.run(["xdotool", "windowminimize", "--sync", window], env=self.base_env,
                                      capture_output=True, timeout=20)
                count += done.returncode == 0
        return count

    def run_once(self, program, rnd, position, warmup):
        self.wait_quiet()
        name = program.name
        tag = f"{'warm-up' if warmup else 'round ' + str(rnd)}, {name}"
        root = os.path.join(self.tmp, f"run-{rnd}-{name}")
        env = fresh_env(self.base_env, root)
        argv = program.command(root, env)
        self.service.stop_timer()
        seq0 = self.service.last_request_seq()
        log_path = os.path.join(self.out_dir, f"{'warmup' if warmup else 'round' + str(rnd)}-{name}.log")
        launched = launch(argv, env, log_path, self.infrastructure())
        record = {"round": rnd, "position": position, "program": name, "checks": []}
        try:
            ready_ns = self.wait_for("the start page's /ready",
                                     lambda: self.service.start_page_ready_after(launched.t0_ns), 120, launched)
            if ready_ns is None:
                raise RuntimeError("the start page never fetched /ready")
            record["ready_s"] = (ready_ns - launched.t0_ns) / 1e9
            record["startup_cpu"] = proctree.cpu_by_process(launched.pids())
            record["startup_threads"] = proctree.cpu_by_thread(launched.process.pid)[:8]
            say(f"{tag}: ready after {record['ready_s']:.2f} s")
            if warmup or self.args.startup_only:
                time.sleep(2 if self.args.startup_only else 5)
                return None if warmup else record
            # PSS, settle seconds after ready.
            now_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
            time.sleep(max(0.0, (ready_ns + self.args.settle * 1e9 - now_ns) / 1e9))
            pids = launched.pids()
            pss, rows = proctree.memory(pids)
            record["pss_mib"] = pss / 1024
            record["pss_rows"] = rows
            sharers = foreign_sharers(pids)
            if sharers:
                record["checks"].append(f"PSS taken beside {len(sharers)} other WebKit/chromium processes")
            seen = self.service.requests_since(seq0)
            if self.args.static:
                pass  # the static pages call no API
            elif not running_timer_reads(seen, launched.t0_ns, from_page=True):
                record["checks"].append("page NOT signed in")
            if name == "ours" and not self.args.static and \
                    not running_timer_reads(seen, launched.t0_ns, from_page=False):
                record["checks"].append("program has NO session")

            if self.args.tray_window:
                return self.tray_minutes(launched, record, tag)
            w = self.window(launched)
            record.update(idle_cpu_s=w.cpu_seconds, idle_switches=w.switches, idle_other_cpu_s=w.other_cpu_seconds,
                          idle_threads=sorted(w.per_thread().items()))
            if self.args.static:
                if not launched.alive():
                    record["checks"].append("program ENDED during the run")
                say(f"{tag}: PSS {record['pss_mib']:.0f} MiB, idle CPU {record['idle_cpu_s']:.2f} s "
                    f"({record['idle_switches']} cs){'; ' + ', '.join(record['checks']) if record['checks'] else ''}")
                return record

            self.start_timer_and_check(launched, record, name)
            w = self.window(launched)
            record.update(timer_cpu_s=w.cpu_seconds, timer_switches=w.switches,
                          timer_other_cpu_s=w.other_cpu_seconds, timer_threads=sorted(w.per_thread().items()))

            # In the tray: every shown window of the program minimized, the timer still running.
            minimized = self.minimize_all(launched)
            if not minimized:
                record["checks"].append("NO window to minimize")
            time.sleep(2)
            w = self.window(launched)
            record.update(tray_cpu_s=w.cpu_seconds, tray_switches=w.switches,
                          tray_other_cpu_s=w.other_cpu_seconds, tray_threads=sorted(w.per_thread().items()))
            if not launched.alive():
                record["checks"].append("program ENDED during the run")
            say(f"{tag}: PSS {record['pss_mib']:.0f} MiB, idle CPU {record['idle_cpu_s']:.2f} s "
                f"({record['idle_switches']} cs), with timer {record['timer_cpu_s']:.2f} s "
                f"({record['timer_switches']} cs), in the tray {record['tray_cpu_s']:.2f} s "
                f"({record['tray_switches']} cs){'; ' + ', '.join(record['checks']) if record['checks'] else ''}")
            return record
        finally:
            self.service.stop_timer()
            launched.stop()
            reap_adopted(self.infrastructure())
            shutil.rmtree(root, ignore_errors=True)

    def start_timer_and_check(self, launched, record, name):
        """Starts a timer and waits until the page (and our program's poller) have read it."""
        seq1 = self.service.last_request_seq()
        timer_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        self.service.start_timer()
        sources = [True] + ([False] if name == "ours" else [])
        for from_page in sources:
            who = "the page" if from_page else "the program's poller"
            got = self.wait_for(f"{who} to read the running timer",
                                lambda: running_timer_reads(self.service.requests_since(seq1), timer_ns, from_page),
                                45, launched, every=0.5)
            if not got:
                record["checks"].append(f"{who} did NOT read the timer")
        time.sleep(2)
        if name == "ours":
            title = self.tray_title()
            if title and "▶" in title:
                record["checks"].append(f"tray {title!r}")
            else:
                record["checks"].append(f"tray NOT running ({title!r})")

    def nudge_pointer(self, step):
        """A pointer move between the windows, as from a user working in other
        programs: without input the display goes idle and our time-away watch
        starts looking for the user's return every second (an hour away from
        the desk, not a day in the tray)."""
        subprocess.run(["xdotool", "mousemove_relative", "--", "1" if step % 2 == 0 else "-1", "0"],
                       env=self.base_env, capture_output=True, timeout=20)

    def tray_minutes(self, launched, record, tag):
        """The tray, minute by minute: a timer running, every window minimized
        (our timer window stays hidden), after tray_settle seconds hidden."""
        self.start_timer_and_check(launched, record, record["program"])
        record["program_process"] = {"ours": "kestrune", "floor": "bench_floor"}.get(record["program"], "chromium")
        if not self.minimize_all(launched):
            record["checks"].append("NO window to minimize")
        time.sleep(self.args.tray_settle)
        seq = self.service.last_request_seq()
        window_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        minutes, threads = [], {}
        count = max(1, round(self.args.tray_window))
        for minute in range(count):
            self.nudge_pointer(minute)
            w = self.window(launched, 60.0)
            per_thread = w.per_thread()
            # The program's own process (ours: kestrune; chromium: its browser process), apart from its helpers.
            own = sum(v[1] for (pcomm, _), v in per_thread.items() if pcomm == record["program_process"])
            minutes.append({"cpu_s": w.cpu_seconds, "switches": w.switches, "other_cpu_s": w.other_cpu_seconds,
                            "own_switches": own})
            for key, (cpu, switches, n) in per_thread.items():
                t = threads.setdefault(key, [0.0, 0, 0])
                t[0] += cpu / count
                t[1] += switches / count
                t[2] = max(t[2], n)
            say(f"{tag}: in the tray, minute {minute + 1} of {count}: {w.cpu_seconds:.2f} s CPU, "
                f"{w.switches} cs ({own} in {record['program_process']} itself)")
        record.update(tray_minutes=minutes, traywin_threads=sorted((k, tuple(v)) for k, v in threads.items()),
                      traywin_cpu_s=sum(m["cpu_s"] for m in minutes) / count,
                      traywin_switches=sum(m["switches"] for m in minutes) / count)
        # How far apart the hidden pages' own timers let their reads of the running timer come (every 10 s when shown).
        reads = sorted(monotonic_ns(r["monotonic"]) for r in
                       running_timer_reads(self.service.requests_since(seq), window_ns, from_page=True))
        gaps = [(b - a) / 1e9 for a, b in zip(reads, reads[1:])]
        record["checks"].append(f"{len(reads)} page reads of the timer in the window"
                                + (f", gaps {min(gaps):.0f}–{max(gaps):.0f} s" if gaps else ""))
        if not launched.alive():
            record["checks"].append("program ENDED during the run")
        say(f"{tag}: PSS {record['pss_mib']:.0f} MiB, in the tray {record['traywin_cpu_s']:.2f} s CPU and "
            f"{record['traywin_switches']:.0f} cs a minute on average"
            f"{'; ' + ', '.join(record['checks']) if record['checks'] else ''}")
        return record

    # ---- the whole benchmark ----

    def run(self):
        names = self.args.programs
        say(f"warm-up round: {', '.join(names)}")
        for position, name in enumerate(names):
            self.run_once(self.programs[name], 0, position, warmup=True)
        for rnd in range(1, self.args.rounds + 1):
            order = names[(rnd - 1) % len(names):] + names[:(rnd - 1) % len(names)]
            say(f"round {rnd} of {self.args.rounds}: {', '.join(order)}")
            for position, name in enumerate(order):
                record = self.run_once(self.programs[name], rnd, position, warmup=False)
                self.runs.append(record)
                self.save_raw()

    def save_raw(self):
        with open(os.path.join(self.out_dir, "runs.json"), "w") as f:
            json.dump(self.runs, f, indent=1, default=list)


def machine_meta(args, bench, started):
    def first_line(cmd):
        try:
            return subprocess.run(cmd, capture_output=True, text=True, timeout=20).stdout.strip().splitlines()[0]
        except (OSError, IndexError, subprocess.TimeoutExpired):
            return "?"

    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_gib = int(f.readline().split()[1]) / 1024 / 1024
    with open("/etc/debian_version") as f:
        debian = f.read().strip()
    webkit = first_line(["dpkg-query", "-W", "-f=${Version}", "libwebkit2gtk-4.1-0"])
    chromium = first_line(["dpkg-query", "-W", "-f=${Version}", "chromium"])
    commit = first_line(["git", "-C", REPO, "describe", "--always", "--dirty"])
    n = len(bench.runs)
    minutes = (time.monotonic() - started) / 60
    seen = sorted(bench.noise["seen"])
    loads = bench.noise["loadavg"]
    noise = (f"waited {bench.noise['waited_s']:.0f} s in all for other work to end before runs"
             f"{' (seen: ' + ', '.join(seen) + ')' if seen else ' (none seen)'}; "
             f"measured {bench.noise['gave_up']} run(s) with other work still running; "
             f"1-minute load average at the runs' starts {min(loads):.2f}–{max(loads):.2f}; "
             f"everything the benchmark started ran at niceness {bench.niceness}; "
             "the busy CPU of everything else during each idle window is in the last columns below"
             if loads else "—")
    return {
        "date": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
        "machine": f"{cpu}, {mem_gib:.0f} GiB RAM, Linux {platform.release()}, Debian {debian}",
        "nproc": first_line(["nproc"]),
        "software": f"kestrune {commit} (dev preset, RelWithDebInfo), WebKitGTK {webkit}, Chromium {chromium}",
        "command": os.environ.get("KBENCH_COMMAND", "bench/run.py"),
        "plan": (f"a warm-up round, then {args.rounds} rounds of {', '.join(args.programs)} with the order rotated "
                 f"each round ({n} runs, {minutes:.0f} minutes); " +
                 ("start→ready only" if args.startup_only else
                  (f"PSS {args.settle:g} s after ready, then in the tray (a timer running, every window minimized): "
                   f"{args.tray_settle:g} s hidden, then {round(args.tray_window)} one-minute windows"
                   if args.tray_window else
                  (f"static pages with no timers; PSS {args.settle:g} s after ready, then an idle window of "
                   f"{args.idle:g} s" if args.static else
                   f"PSS {args.settle:g} s after ready, then three idle windows of {args.idle:g} s (no timer, a "
                   "running timer, then in the tray: the timer running and every window minimized)"))) +
                 "; every program signed in from a copied profile, fresh HOME/XDG directories per run"),
        "noise": noise,
        "idle": args.idle,
        "settle": args.settle,
        "tray_window": args.tray_window,
        "tray_settle": args.tray_settle,
    }


def inner(args):
    started = time.monotonic()
    bench = Bench(args)
    try:
        bench.start()
        bench.run()
    finally:
        bench.stop()
    text = report.render(bench.runs, args.programs, machine_meta(args, bench, started))
    print()
    print(text, flush=True)
    if args.results != "-":
        report.write_results(args.results, text)
        say(f"written to {args.results}; raw figures and logs in {bench.out_dir}")
    return 0


def main():
    argv = sys.argv[1:]
    args = parse_args(argv)
    if args.inner:
        sys.exit(inner(args))
    outer(args, [a for a in argv])


if __name__ == "__main__":
    main()
