"""The desktop's idle monitor as the tests drive it: idle_monitor.py on the
test's bus, what the program asked of it, and the test's say on idle time."""

import os
import re
import sys

from . import processes
from .waiting import wait_until

_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "idle_monitor.py")
NAME = "org.gnome.Mutter.IdleMonitor"
PATH = "/org/gnome/Mutter/IdleMonitor/Core"
CONTROL = "app.kestrune.test.IdleControl"


class IdleMonitor:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.out_path = os.path.join(log_dir, "idle-monitor.out")
        self.process = None
        self.control = None

    def start(self, env):
        import dbus  # Debian's python3-dbus

        self.process = processes.spawn([sys.executable, _SCRIPT], env=env, stdout_path=self.out_path,
                                       stderr_path=os.path.join(self.log_dir, "idle-monitor.err"))
        wait_until(lambda: "ready" in self.lines(), 20, "the test's idle monitor to start")
        bus = dbus.bus.BusConnection(env["DBUS_SESSION_BUS_ADDRESS"])
        self.control = dbus.Interface(bus.get_object(NAME, PATH), CONTROL)
        self._dbus = dbus
        return self

    def lines(self):
        if self.process.poll() is not None:
            raise AssertionError("the test's idle monitor ended")
        with open(self.out_path, encoding="utf-8") as out:
            return out.read().splitlines()

    def idle_watches(self):
        """[(id, interval in ms)] of the idle watches added and not removed."""
        added, removed = [], set()
        for line in self.lines():
            match = re.match(r"^add-idle-watch (\d+) (\d+)$", line)
            if match:
                added.append((int(match.group(1)), int(match.group(2))))
            match = re.match(r"^remove-watch (\d+)$", line)
            if match:
                removed.add(int(match.group(1)))
        return [watch for watch in added if watch[0] not in removed]

    def count(self, prefix):
        return sum(1 for line in self.lines() if line.startswith(prefix))

    def set_idle(self, milliseconds):
        self.control.SetIdle(self._dbus.UInt64(milliseconds))

    def active(self):
        self.control.Active()

    def delay_replies(self, milliseconds):
        """AddIdleWatch answers that much later."""
        self.control.SetReplyDelay(self._dbus.UInt32(milliseconds))

    def stop(self):
        processes.kill_tree(self.process)
        self.process = None
