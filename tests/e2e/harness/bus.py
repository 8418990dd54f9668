"""A private D-Bus session bus for one test: the program's single-instance
check, and later its tray item, live there and nowhere else."""

import os
import select

from . import processes


class SessionBus:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.daemon = None
        self.address = None

    def start(self, env, timeout=10.0):
        read_end, write_end = os.pipe()
        try:
            self.daemon = processes.spawn(
                ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                env=env, stdout_path=os.path.join(self.log_dir, "dbus.out"),
                stderr_path=os.path.join(self.log_dir, "dbus.err"), pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            text = b""
            while not text.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], timeout)
                if not ready:
                    raise RuntimeError("dbus-daemon did not print its address")
                chunk = os.read(read_end, 4096)
                if not chunk:
                    raise RuntimeError("dbus-daemon ended before printing its address")
                text += chunk
            self.address = text.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        return self

    def stop(self):
        processes.kill_tree(self.daemon)
        self.daemon = None
