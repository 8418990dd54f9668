"""The tray icon as a panel sees it: a StatusNotifierWatcher of our own on the
test's bus, and a client for the registered item's properties, its dbusmenu
and its methods. Needs Debian's python3-dbus (hence /usr/bin/python3)."""

import os
import re
import sys
import time

from . import processes
from .waiting import wait_until

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
_WATCHER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_watcher.py")


class Watcher:
    """Runs sni_watcher.py; `registrations()` lists (bus name, object path)."""

    def __init__(self, log_dir, *switches):
        self.log_dir = log_dir
        self.switches = switches  # sni_watcher.py's: "--kde", "--kde-shell"
        self.out_path = os.path.join(log_dir, "sni-watcher.out")
        self.process = None

    def start(self, env):
        self.process = processes.spawn([sys.executable, _WATCHER_SCRIPT, *self.switches], env=env,
                                       stdout_path=self.out_path,
                                       stderr_path=os.path.join(self.log_dir, "sni-watcher.err"))
        wait_until(lambda: "ready" in self._lines(), 20, "the test's StatusNotifierWatcher to start")
        return self

    def _lines(self):
        if self.process.poll() is not None:
            raise AssertionError("the test's StatusNotifierWatcher ended")
        with open(self.out_path, encoding="utf-8") as out:
            return out.read().splitlines()

    def registrations(self):
        found = []
        for line in self._lines():
            match = re.match(r"^registered (\S+) (\S+)$", line)
            if match:
                found.append((match.group(1), match.group(2)))
        return found

    def wait_for_item(self, timeout=30.0):
        return wait_until(lambda: self.registrations()[-1] if self.registrations() else None, timeout,
                          "a tray item to register with the watcher")

    def unregistered(self):
        return [line.split(" ", 1)[1] for line in self._lines() if line.startswith("unregistered ")]

    def stop(self):
        processes.kill_tree(self.process)
        self.process = None


class TrayItem:
    """A registered StatusNotifierItem on the test's bus."""

    def __init__(self, bus_address, name, path):
        import dbus  # Debian's python3-dbus

        self._dbus = dbus
        self.bus = dbus.bus.BusConnection(bus_address)
        self.name = name
        self.path = path
        self.item = self.bus.get_object(name, path)

    def prop(self, key):
        return self.item.Get(ITEM_INTERFACE, key, dbus_interface=self._dbus.PROPERTIES_IFACE)

    def title(self):
        """The item's name, as panels list it."""
        return str(self.prop("Title"))

    def label(self):
        """The live text beside the icon."""
        return str(self.prop("XAyatanaLabel"))

    def tooltip_texts(self):
        """The tooltip's title and description exactly as sent: the title is plain
        text, so what is sent is what the panel shows."""
        _icon, _pixmaps, title, description = self.prop("ToolTip")
        return [str(title), str(description)]

    def activate(self, x=0, y=0):
        self.item.Activate(self._dbus.Int32(x), self._dbus.Int32(y), dbus_interface=ITEM_INTERFACE)

    def menu(self):
        path = str(self.prop("Menu"))
        return self.bus.get_object(self.name, path)

    def menu_items(self):
        """[(id, label, enabled, visible, type)] of the menu, top to bottom, separators included."""
        _revision, layout = self.menu().GetLayout(self._dbus.Int32(0), self._dbus.Int32(-1),
                                                  self._dbus.Array([], signature="s"), dbus_interface=MENU_INTERFACE)
        items = []
        for child in layout[2]:
            item_id, props, _children = child
            items.append((int(item_id), str(props.get("label", "")), bool(props.get("enabled", True)),
                          bool(props.get("visible", True)), str(props.get("type", "standard"))))
        return items

    def labels(self):
        return [label for _id, label, _enabled, visible, kind in self.menu_items() if kind != "separator" and visible]

    def click(self, label_test):
        """Clicks the first menu item whose label satisfies label_test (or equals it)."""
        test = label_test if callable(label_test) else (lambda label: label == label_test)
        for item_id, label, _enabled, _visible, kind in self.menu_items():
            if kind != "separator" and test(label):
                self.menu().Event(self._dbus.Int32(item_id), "clicked", self._dbus.String("", variant_level=1),
                                  self._dbus.UInt32(int(time.time()) & 0xFFFFFFFF), dbus_interface=MENU_INTERFACE)
                return label
        raise AssertionError(f"no menu item matches; the menu reads {self.labels()}")

