"""logind as the tests drive it: logind_service.py on the test's private
system bus, what the program asked of it, and the test's signals."""

import os
import re
import sys

from . import processes
from .waiting import wait_until

_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "logind_service.py")
NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
CONTROL = "app.kestrune.test.LogindControl"


class LogindService:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.out_path = os.path.join(log_dir, "logind.out")
        self.process = None
        self.control = None

    def start(self, env):
        """Starts the stand-in on env's DBUS_SYSTEM_BUS_ADDRESS."""
        import dbus  # Debian's python3-dbus

        self.process = processes.spawn([sys.executable, _SCRIPT], env=env, stdout_path=self.out_path,
                                       stderr_path=os.path.join(self.log_dir, "logind.err"))
        wait_until(lambda: "ready" in self.lines(), 20, "the test's logind to start")
        bus = dbus.bus.BusConnection(env["DBUS_SYSTEM_BUS_ADDRESS"])
        self.control = dbus.Interface(bus.get_object(NAME, PATH), CONTROL)
        self._dbus = dbus
        return self

    def lines(self):
        if self.process.poll() is not None:
            raise AssertionError("the test's logind ended")
        with open(self.out_path, encoding="utf-8") as out:
            return out.read().splitlines()

    def inhibitors(self):
        """[(number, what, mode, released)] of every Inhibit call, in order."""
        taken, released = [], set()
        for line in self.lines():
            match = re.match(r"^inhibit (\d+) (\S+) (\S+)$", line)
            if match:
                taken.append((int(match.group(1)), match.group(2), match.group(3)))
            match = re.match(r"^released (\d+)$", line)
            if match:
                released.add(int(match.group(1)))
        return [(number, what, mode, number in released) for number, what, mode in taken]

    def held(self):
        """The numbers of the inhibitors the program holds now."""
        return [number for number, _what, _mode, released in self.inhibitors() if not released]

    def prepare_for_sleep(self, going_to_sleep):
        self.control.SendPrepareForSleep(self._dbus.Boolean(going_to_sleep))

    def lock(self):
        self.control.SendLock()

    def stop(self):
        processes.kill_tree(self.process)
        self.process = None
