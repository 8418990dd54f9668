"""The desktop's notification service as the tests drive it:
notification_daemon.py on the test's bus, what the program showed on it, and
the test's click on one of a notification's actions."""

import json
import os
import sys

from . import processes
from .waiting import wait_until

_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_daemon.py")
NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "app.kestrune.test.NotificationsControl"


class NotificationService:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.out_path = os.path.join(log_dir, "notifications.out")
        self.process = None
        self.control = None

    def start(self, env):
        import dbus  # Debian's python3-dbus

        self.process = processes.spawn([sys.executable, _SCRIPT], env=env, stdout_path=self.out_path,
                                       stderr_path=os.path.join(self.log_dir, "notifications.err"))
        wait_until(lambda: "ready" in self.lines(), 20, "the test's notification service to start")
        bus = dbus.bus.BusConnection(env["DBUS_SESSION_BUS_ADDRESS"])
        self.control = dbus.Interface(bus.get_object(NAME, PATH), CONTROL)
        self._dbus = dbus
        return self

    def lines(self):
        if self.process.poll() is not None:
            raise AssertionError("the test's notification service ended")
        with open(self.out_path, encoding="utf-8") as out:
            return out.read().splitlines()

    def shown(self, since=0, summary=None):
        """The notifications shown (each as the daemon got it), the first `since` left out."""
        notes = [json.loads(line[len("notify "):]) for line in self.lines() if line.startswith("notify ")]
        notes = notes[since:]
        return [n for n in notes if summary is None or n["summary"] == summary]

    def closed(self):
        return [int(line.split()[1]) for line in self.lines() if line.startswith("close ")]

    @staticmethod
    def buttons(note):
        """[(key, label)] of the notification's buttons, the click on the notification itself left out."""
        pairs = list(zip(note["actions"][::2], note["actions"][1::2]))
        return [(key, label) for key, label in pairs if key != "default"]

    def invoke(self, note, label=None):
        """Clicks the button labelled `label`, or the notification itself without one."""
        if label is None:
            key = "default"
            if key not in note["actions"][::2]:
                raise AssertionError(f"the notification cannot be clicked: {note}")
        else:
            keys = [k for k, text in self.buttons(note) if text == label]
            if not keys:
                raise AssertionError(f"no button {label!r} on {note}")
            key = keys[0]
        self.control.Invoke(self._dbus.UInt32(note["id"]), key)

    def stop(self):
        processes.kill_tree(self.process)
        self.process = None
