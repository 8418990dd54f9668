"""The desktop the programs run on: a private Xvfb display, the openbox window
manager (a desktop has one; without it nothing manages the windows) and a
StatusNotifierWatcher on the private session bus, so the program's tray icon
is live."""

import os
import select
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
        read_end, write_end = os.pipe()
        xvfb = _spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                      os.path.join(self.log_dir, "xvfb.log"), pass_fds=(write_end,))
        self.processes.append(xvfb)
        os.close(write_end)
        text = b""
        try:
            while not text.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], timeout)
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    raise RuntimeError("Xvfb did not report its display number")
                text += chunk
        finally:
            os.close(read_end)
        self.display = ":" + text.decode().strip()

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
