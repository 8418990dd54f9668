"""The desktop's GlobalShortcuts portal on the test's bus: Debian's real front
end (/usr/libexec/xdg-desktop-portal) with portal_backend.py as the desktop's
back end, chosen through a .portal file in a folder of the test's own
(XDG_DESKTOP_PORTAL_DIR) for the test's desktop name (XDG_CURRENT_DESKTOP)."""

import json
import os
import re
import sys

from . import processes
from .waiting import wait_until

FRONT_END = "/usr/libexec/xdg-desktop-portal"
PORTAL_NAME = "org.freedesktop.portal.Desktop"
BACKEND_NAME = "app.kestrune.test.PortalBackend"
BACKEND_PATH = "/org/freedesktop/portal/desktop"
CONTROL = "app.kestrune.test.PortalControl"
DESKTOP = "KestruneTest"
_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "portal_backend.py")

PORTAL_FILE = f"""[portal]
DBusName={BACKEND_NAME}
Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;
UseIn={DESKTOP}
"""


class ShortcutsPortal:
    def __init__(self, tmp, log_dir):
        self.log_dir = log_dir
        self.portals_dir = os.path.join(tmp, "portals")
        self.out_path = os.path.join(log_dir, "portal-backend.out")
        self.backend = None
        self.front_end = None
        self.front_end_starts = 0
        self.control = None
        self.bus = None
        self.monitor = None

    def start(self, env):
        import dbus  # Debian's python3-dbus

        os.makedirs(self.portals_dir, exist_ok=True)
        with open(os.path.join(self.portals_dir, "kestrune-test.portal"), "w", encoding="utf-8") as file:
            file.write(PORTAL_FILE)
        self.env = dict(env, XDG_DESKTOP_PORTAL_DIR=self.portals_dir, XDG_CURRENT_DESKTOP=DESKTOP)
        self.backend = processes.spawn([sys.executable, _SCRIPT], env=self.env, stdout_path=self.out_path,
                                       stderr_path=os.path.join(self.log_dir, "portal-backend.err"))
        wait_until(lambda: "ready" in self.lines(), 20, "the test's portal back end to start")
        self.bus = dbus.bus.BusConnection(env["DBUS_SESSION_BUS_ADDRESS"])
        self.control = dbus.Interface(self.bus.get_object(BACKEND_NAME, BACKEND_PATH), CONTROL)
        self.start_front_end()
        return self

    def start_front_end(self):
        """Starts the real front end and waits until it owns the portal's name."""
        self.front_end_starts += 1
        n = self.front_end_starts
        self.front_end = processes.spawn([FRONT_END, "--verbose"], env=self.env,
                                         stdout_path=os.path.join(self.log_dir, f"portal-front-end-{n}.out"),
                                         stderr_path=os.path.join(self.log_dir, f"portal-front-end-{n}.err"))
        wait_until(lambda: self.front_end.poll() is None and self.bus.name_has_owner(PORTAL_NAME), 20,
                   "the portal's front end to own its name")

    def stop_front_end(self):
        processes.kill_tree(self.front_end)
        self.front_end = None
        wait_until(lambda: not self.bus.name_has_owner(PORTAL_NAME), 10, "the portal's name to be released")

    # ---- what the desktop saw ----

    def lines(self):
        if self.backend.poll() is not None:
            raise AssertionError("the test's portal back end ended")
        with open(self.out_path, encoding="utf-8") as out:
            return out.read().splitlines()

    def _events(self, kind):
        return [json.loads(line[len(kind) + 1:]) for line in self.lines() if line.startswith(kind + " ")]

    def sessions(self):
        return self._events("session")

    def binds(self):
        return self._events("bind")

    def closed(self):
        return [line.split(" ", 1)[1] for line in self.lines() if line.startswith("close ")]

    def wait_for_binds(self, count, timeout=20.0):
        return wait_until(lambda: self.binds() if len(self.binds()) >= count else None, timeout,
                          f"{count} BindShortcuts at the desktop")

    def watch_session_closes(self):
        """Starts watching the bus for Session.Close calls (dbus-monitor)."""
        self.monitor_path = os.path.join(self.log_dir, "portal-session-closes.out")
        rule = "type='method_call',interface='org.freedesktop.portal.Session',member='Close'"
        self.monitor = processes.spawn(["dbus-monitor", "--address", self.env["DBUS_SESSION_BUS_ADDRESS"], rule],
                                       env=self.env, stdout_path=self.monitor_path,
                                       stderr_path=os.path.join(self.log_dir, "portal-session-closes.err"))
        # It says so once it is a monitor (NameLost of its own unique name).
        wait_until(lambda: "NameLost" in self._monitor_text(), 10, "dbus-monitor to watch the bus")

    def _monitor_text(self):
        with open(self.monitor_path, encoding="utf-8", errors="replace") as out:
            return out.read()

    def session_close_calls(self):
        """The session paths that Session.Close was called on, in order."""
        return [re.search(r" path=([^;]+);", line).group(1) for line in self._monitor_text().splitlines()
                if line.startswith("method call ") and "member=Close" in line]

    # ---- the desktop's side of things ----

    def answer(self, how):
        self.control.Answer(how)

    def press(self, session, shortcut_id="show-timer"):
        self.control.Press(session, shortcut_id)

    def change(self, session, trigger):
        self.control.Change(session, trigger)

    def stop(self):
        processes.kill_tree(self.monitor)
        processes.kill_tree(self.front_end)
        processes.kill_tree(self.backend)
        self.front_end = self.backend = None
