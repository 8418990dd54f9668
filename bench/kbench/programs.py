"""The three programs compared: ours (the development build), the floor (a
bare WebKitGTK program of the same shape) and chromium --app. Each run gets
fresh HOME and XDG directories; the signed-in web profile of the benchmark
account is copied in from a template made once per benchmark (seeding.py)."""

import os
import shutil
import signal
import subprocess
import time

from . import proctree
from .service import START_PAGE

IDENTIFIER = "app.kestrune.desktop"

# What chromium needs to run as root in a private network, quietly.
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]
# The same window size as the program's main window.
CHROMIUM_WINDOW = "--window-size=1280,800"


def fresh_env(base, root):
    """An environment whose HOME and XDG directories are new, empty folders under root."""
    env = {k: v for k, v in base.items() if not k.lower().endswith("_proxy")}
    dirs = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data", "XDG_CACHE_HOME": "cache",
            "XDG_STATE_HOME": "state", "XDG_RUNTIME_DIR": "runtime"}
    for name, sub in dirs.items():
        path = os.path.join(root, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    env["NO_AT_BRIDGE"] = "1"
    env["NO_PROXY"] = env["no_proxy"] = "localhost,127.0.0.1"
    env.pop("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", None)
    return env


class Program:
    name = ""
    title = ""

    def __init__(self, binary, profile_template):
        self.binary = binary
        self.profile_template = profile_template

    def command(self, run_root, env):
        raise NotImplementedError


class Ours(Program):
    name = "ours"
    title = "kestrune (ours)"

    def command(self, run_root, env):
        shutil.copytree(self.profile_template, os.path.join(env["XDG_DATA_HOME"], IDENTIFIER), symlinks=True)
        return [self.binary]


class Floor(Program):
    name = "floor"
    title = "bench_floor (WebKitGTK floor)"

    def command(self, run_root, env):
        shutil.copytree(self.profile_template, os.path.join(env["XDG_DATA_HOME"], IDENTIFIER), symlinks=True)
        return [self.binary]


class Chromium(Program):
    name = "chromium"
    title = "chromium --app"

    def command(self, run_root, env):
        profile = os.path.join(run_root, "chromium-profile")
        shutil.copytree(self.profile_template, profile, symlinks=True)
        return [self.binary, *CHROMIUM_FLAGS, CHROMIUM_WINDOW, f"--user-data-dir={profile}", f"--app={START_PAGE}"]


class Launched:
    """A started program: its process, the CLOCK_MONOTONIC time just before
    exec (t0_ns), and every process of its tree, orphans adopted by the runner
    included."""

    def __init__(self, process, t0_ns, infrastructure):
        self.process = process
        self.t0_ns = t0_ns
        self.infrastructure = set(infrastructure)

    def roots(self):
        # The runner is the subreaper: processes the program left behind (daemons,
        # double forks, children of an ended parent) become its children.
        me = os.getpid()
        parents = proctree.parent_map()
        adopted = [pid for pid, parent in parents.items()
                   if parent == me and pid not in self.infrastructure and pid != self.process.pid]
        return [self.process.pid, *adopted]

    def pids(self):
        return proctree.tree(self.roots())

    def alive(self):
        return self.process.poll() is None

    def stop(self, timeout=15.0):
        """SIGTERM to the program (ours and chromium quit cleanly on it), then
        SIGKILL to whatever of its tree is left; reaps the adopted orphans."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.process.poll()
            live = [p for p in self.pids() if _state(p) not in ("Z", None)]
            if not live:
                break
            time.sleep(0.1)
        for pid in self.pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        reap_adopted(self.infrastructure | {self.process.pid})


def _state(pid):
    stat = proctree.proc_stat(pid)
    return stat[1] if stat else None


def reap_adopted(keep):
    """Reaps the runner's ended children that no Popen waits for."""
    for pid in proctree.children_of(os.getpid()):
        if pid not in keep and _state(pid) == "Z":
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def launch(argv, env, log_path, infrastructure):
    """Starts argv in its own session; t0 is read on CLOCK_MONOTONIC in the
    child just before exec, the clock the dev service stamps "/ready" with."""
    read_end, write_end = os.pipe()

    def mark_time():
        os.write(write_end, str(time.clock_gettime_ns(time.CLOCK_MONOTONIC)).encode())

    with open(log_path, "ab") as log:
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   start_new_session=True, preexec_fn=mark_time)
    os.close(write_end)
    try:
        text = os.read(read_end, 64)
    finally:
        os.close(read_end)
    if not text:
        raise RuntimeError(f"{argv[0]} did not start")
    return Launched(process, int(text), infrastructure)
