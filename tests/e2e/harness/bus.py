"""A private D-Bus session bus for one test: the program's single-instance
check, and later its tray item, live there and nowhere else."""

import os
import select

from . import processes


def start_dbus_daemon(args, env, log_dir, name, timeout):
    """Starts a dbus-daemon with `args`, its output in `log_dir`/`name`.out and
    .err; returns the process and the address it printed."""
    read_end, write_end = os.pipe()
    try:
        daemon = processes.spawn(
            ["dbus-daemon", *args, "--nofork", f"--print-address={write_end}"],
            env=env, stdout_path=os.path.join(log_dir, f"{name}.out"),
            stderr_path=os.path.join(log_dir, f"{name}.err"), pass_fds=(write_end,))
        os.close(write_end)
        write_end = None
        text = b""
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], timeout)
            if not ready:
                raise RuntimeError(f"{name}: dbus-daemon did not print its address")
            chunk = os.read(read_end, 4096)
            if not chunk:
                raise RuntimeError(f"{name}: dbus-daemon ended before printing its address")
            text += chunk
        return daemon, text.decode().strip()
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)


class SessionBus:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.daemon = None
        self.address = None

    def start(self, env, timeout=10.0):
        self.daemon, self.address = start_dbus_daemon(["--session"], env, self.log_dir, "dbus", timeout)
        return self

    def stop(self):
        processes.kill_tree(self.daemon)
        self.daemon = None
