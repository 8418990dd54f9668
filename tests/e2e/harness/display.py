"""A private X display (Xvfb on a free display number) with a window manager.

Plain Xvfb has no window manager, so nothing would iconify a window or deliver
the close button's WM_DELETE_WINDOW. Openbox is small, EWMH-compliant and runs
unchanged under Xvfb: it sets WM_STATE, iconifies on request and turns
wmctrl's _NET_CLOSE_WINDOW into the client's WM_DELETE_WINDOW, as a desktop
would."""

import os
import select
import shutil
import subprocess

from . import processes
from .waiting import wait_until

SCREEN = "1920x1080x24"


class Display:
    def __init__(self, workdir, log_dir):
        self.workdir = workdir
        self.log_dir = log_dir
        self.name = None
        self.xvfb = None
        self.window_manager = None

    def env(self, base):
        env = dict(base)
        env["DISPLAY"] = self.name
        return env

    def start(self, timeout=15.0):
        if shutil.which("Xvfb") is None:
            raise RuntimeError("Xvfb is missing: run scripts/setup.sh")
        read_end, write_end = os.pipe()
        try:
            self.xvfb = processes.spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                env=dict(os.environ), stdout_path=os.path.join(self.log_dir, "xvfb.out"),
                stderr_path=os.path.join(self.log_dir, "xvfb.err"), pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            text = b""
            while not text.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], timeout)
                if not ready:
                    raise RuntimeError("Xvfb did not report its display number")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display number")
                text += chunk
            self.name = ":" + text.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        return self

    def start_window_manager(self, env, timeout=15.0, replace=False):
        """Starts openbox and waits until it has announced itself on the root
        window; with `replace`, a new openbox takes over from the running one."""
        before = self._supporting_wm_check(env) if replace else None
        previous = self.window_manager
        self.window_manager = processes.spawn(
            ["openbox", "--sm-disable", *(["--replace"] if replace else [])], env=self.env(env),
            stdout_path=os.path.join(self.log_dir, "openbox.out"),
            stderr_path=os.path.join(self.log_dir, "openbox.err"))

        def announced():
            if self.window_manager.poll() is not None:
                raise RuntimeError("openbox ended at start")
            check = self._supporting_wm_check(env)
            return check is not None and check != before and (previous is None or previous.poll() is not None)

        wait_until(announced, timeout, "the window manager (openbox) to start")

    def restart_window_manager(self, env, timeout=15.0):
        """Replaces the running openbox with a new one, as a desktop's window manager restarts."""
        self.start_window_manager(env, timeout, replace=True)

    def _supporting_wm_check(self, env):
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(env),
                                capture_output=True, text=True, timeout=5)
        return result.stdout.split("window id #", 1)[1].strip() if "window id #" in result.stdout else None

    def screenshot(self, path, env):
        """Saves the whole screen as a PNG; returns True when it worked."""
        if self.name is None:
            return False
        try:
            result = subprocess.run(["import", "-window", "root", path], env=self.env(env),
                                    capture_output=True, timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            return False
        return result.returncode == 0 and os.path.exists(path)

    def stop(self):
        processes.kill_tree(self.window_manager)
        processes.kill_tree(self.xvfb)
        self.window_manager = None
        self.xvfb = None
