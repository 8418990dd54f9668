#!/usr/bin/python3
"""A minimal StatusNotifierWatcher for the end-to-end tests: owns
org.kde.StatusNotifierWatcher on the test's private session bus, accepts item
registrations and prints one line per event on standard output:

    ready
    registered <bus name> <object path>
    unregistered <bus name>

With --kde it stands in for KDE's watcher, which lives in kded: it also owns
"org.kde.kded5" and says a host is there whether a shell runs or not; with
--kde-shell a shell runs too (its host owns "org.kde.StatusNotifierHost-<pid>").

Run it with DBUS_SESSION_BUS_ADDRESS set; it ends on SIGTERM."""

import os
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"


def say(text):
    print(text, flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.items = []
        bus.add_signal_receiver(self.name_owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item registers its bus name, or its object path (then the sender is the name).
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        entry = f"{name}{path}"
        if entry not in self.items:
            self.items.append(entry)
        say(f"registered {name} {path}")
        self.StatusNotifierItemRegistered(entry)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != WATCHER:
            raise dbus.exceptions.DBusException("org.freedesktop.DBus.Error.UnknownInterface", interface)
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    def name_owner_changed(self, name, old_owner, new_owner):
        if new_owner:
            return
        for entry in list(self.items):
            if entry.startswith(name + "/") or entry.startswith(old_owner + "/"):
                self.items.remove(entry)
                say(f"unregistered {name}")
                self.StatusNotifierItemUnregistered(entry)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    names = []
    if "--kde" in sys.argv[1:] or "--kde-shell" in sys.argv[1:]:
        names.append(dbus.service.BusName("org.kde.kded5", bus, do_not_queue=True))
    if "--kde-shell" in sys.argv[1:]:
        names.append(dbus.service.BusName(f"org.kde.StatusNotifierHost-{os.getpid()}", bus, do_not_queue=True))
    names.append(dbus.service.BusName(WATCHER, bus, do_not_queue=True))
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    say("ready")
    loop.run()
    del watcher
    return 0


if __name__ == "__main__":
    sys.exit(main())
