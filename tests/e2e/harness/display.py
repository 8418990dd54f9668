"""A private X display (Xvfb on a free display number) with a window manager.

Plain Xvfb has no window manager, so nothing would iconify a window or deliver
the close button's WM_DELETE_WINDOW. Openbox is small, EWMH-compliant and runs
unchanged under Xvfb: it sets WM_STATE, iconifies on request and turns
wmctrl's _NET_CLOSE_WINDOW into the client's WM_DELETE_WINDOW, as a desktop
would."""

import os
import shutil
import subprocess

from . import processes
from .waiting import wait_until

SCREEN = "1920x1080x24"


# A display number of each test's own, locked in /tmp as X servers lock them,
# even when tests run in network namespaces of their own: the display's
# socket in /tmp/.X11-unix is shared by all of them, and the program's
# sandboxed web processes, in a network namespace of their own, reach the
# display only through it. (Xvfb -displayfd takes no lock, so servers in
# other namespaces would take the same number and replace the socket.)
def free_display_numbers(first=20, count=400):
    start = os.getpid() % count
    for i in range(count):
        number = first + (start + i) % count
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            yield number


def wait_for_display(xvfb, number, timeout):
    """True once xvfb holds display `number` (its lock and socket are
    there); False when it ended (another server took the number first)."""
    lock, socket = f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}"

    def ours():
        try:
            with open(lock, encoding="ascii") as held:
                return int(held.read().strip() or 0) == xvfb.pid
        except (OSError, ValueError):
            return False

    def settled():
        if xvfb.poll() is not None:
            return "ended"
        return "ready" if ours() and os.path.exists(socket) else None

    if wait_until(settled, timeout, f"Xvfb on :{number}", interval=0.05) == "ready":
        return True
    xvfb.wait()
    return False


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
        for number in free_display_numbers():
            xvfb = processes.spawn(
                ["Xvfb", f":{number}", "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                env=dict(os.environ), stdout_path=os.path.join(self.log_dir, "xvfb.out"),
                stderr_path=os.path.join(self.log_dir, "xvfb.err"))
            self.xvfb = xvfb
            if wait_for_display(xvfb, number, timeout):
                self.name = f":{number}"
                return self
        raise RuntimeError("no free X display number")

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
