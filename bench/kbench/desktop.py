"""The desktop the programs run on: a private Xvfb display, the openbox window
manager (a desktop has one; without it nothing manages the windows) and a
StatusNotifierWatcher on the private session bus, so the program's tray icon
is live."""

import os
import shutil
import subprocess
import time

SCREEN = "1920x1080x24"


def _spawn(argv, log_path, env=None, pass_fds=()):
    with open(log_path, "ab") as log:
        return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True, pass_fds=pass_fds)


class Desktop:
    def __init__(self, repo, log_dir, window_manager=True):
        self.repo = repo
        self.log_dir = log_dir
        self.use_window_manager = window_manager
        self.display = None
        self.processes = []

    def env(self, base):
        env = dict(base)
        env["DISPLAY"] = self.display
        return env

    def pids(self):
        return [p.pid for p in self.processes]

    def start(self):
        for tool in ("Xvfb", "dbus-daemon"):
            if shutil.which(tool) is None:
                raise RuntimeError(f"{tool} is missing: run scripts/setup.sh")
        self._start_xvfb()
        if self.use_window_manager and shutil.which("openbox"):
            self._start_openbox()
        self._start_watcher()
        return self

    def _start_xvfb(self, timeout=15.0):
        # A locked display number of its own (Xvfb -displayfd takes no lock):
        # the program's sandboxed web processes, in a network namespace of
        # their own, reach the display only through its socket in
        # /tmp/.X11-unix, which X servers in other namespaces would replace.
        start = os.getpid() % 400
        for i in range(400):
            number = 20 + (start + i) % 400
            lock, socket = f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}"
            if os.path.exists(lock) or os.path.exists(socket):
                continue
            xvfb = _spawn(["Xvfb", f":{number}", "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                          os.path.join(self.log_dir, "xvfb.log"))
            self.processes.append(xvfb)
            deadline = time.monotonic() + timeout
            while xvfb.poll() is None and time.monotonic() < deadline:
                try:
                    with open(lock, encoding="ascii") as held:
                        if int(held.read().strip() or 0) == xvfb.pid and os.path.exists(socket):
                            self.display = f":{number}"
                            return
                except (OSError, ValueError):
                    pass
                time.sleep(0.05)
            if xvfb.poll() is None:
                raise RuntimeError(f"Xvfb did not start on :{number}")
        raise RuntimeError("no free X display number")

    def _start_openbox(self, timeout=15.0):
        env = self.env(os.environ)
        self.processes.append(_spawn(["openbox", "--sm-disable"], os.path.join(self.log_dir, "openbox.log"), env=env))
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                                    text=True)
            if "window id #" in result.stdout:
                return
            time.sleep(0.1)
        raise RuntimeError("openbox did not start")

    def _start_watcher(self, timeout=15.0):
        script = os.path.join(self.repo, "tests", "e2e", "tray_tools", "sni_watcher.py")
        if not os.path.exists(script):
            raise RuntimeError(f"{script} is missing (the tray test tools)")
        out_path = os.path.join(self.log_dir, "sni_watcher.log")
        watcher = _spawn(["/usr/bin/python3", script], out_path, env=self.env(os.environ))
        self.processes.append(watcher)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(out_path, encoding="utf-8", errors="replace") as out:
                if "ready" in out.read().split():
                    return
            if watcher.poll() is not None:
                raise RuntimeError("the StatusNotifierWatcher ended at start; see sni_watcher.log")
            time.sleep(0.1)
        raise RuntimeError("the StatusNotifierWatcher did not take its bus name")

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []
