#!/usr/bin/python3
"""A desktop's GlobalShortcuts back end (org.freedesktop.impl.portal.GlobalShortcuts)
on the test's private session bus, behind Debian's real portal front end. It
keeps the sessions and the shortcuts the program binds and, on the test's word,
answers the next bindings with a refusal or another trigger, or reports
presses the way a desktop does:

    Answer(s how)              how the next BindShortcuts are answered: "accept" (the
                               trigger asked for), "refuse" (response 2), "decline"
                               (response 1, the user said no), "bind-none" (success
                               with no shortcut bound), "assign:<trigger>"
    Press(s session, s id)     Activated(session, id, …), then Deactivated(…)
    Change(s session, s trigger)   ShortcutsChanged(session, [(id, trigger)])

It prints one line per event on standard output:

    ready
    session {"session": …, "app": …, "shortcuts": [{"id": …, …}]}
    bind {"session": …, "shortcuts": [{"id": …, "description": …, "preferred_trigger": …}]}
    close <session>

Run it with DBUS_SESSION_BUS_ADDRESS set; it ends on SIGTERM."""

import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "app.kestrune.test.PortalBackend"
PATH = "/org/freedesktop/portal/desktop"
SESSIONS = "/org/freedesktop/portal/desktop/session"
INTERFACE = "org.freedesktop.impl.portal.GlobalShortcuts"
SESSION_INTERFACE = "org.freedesktop.impl.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "app.kestrune.test.PortalControl"


def say(text):
    print(text, flush=True)


def described(shortcuts):
    """An a(sa{sv}) list of shortcuts as plain data."""
    return [{"id": str(shortcut_id), "description": str(options.get("description", "")),
             "preferred_trigger": str(options.get("preferred_trigger", ""))} for shortcut_id, options in shortcuts]


class GlobalShortcuts(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.answer = "accept"
        self.bound = {}  # session → {id: trigger}

    @dbus.service.method(INTERFACE, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, _handle, session, app_id, options):
        # (Plasma 5.27 takes the shortcuts here, in the option "shortcuts".)
        say("session " + json.dumps({"session": str(session), "app": str(app_id),
                                     "shortcuts": described(options.get("shortcuts", []))}))
        self.bound[str(session)] = {}
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(INTERFACE, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, _handle, session, shortcuts, _parent, _options):
        asked = described(shortcuts)
        say("bind " + json.dumps({"session": str(session), "shortcuts": asked}))
        if self.answer == "refuse":
            return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        if self.answer == "decline":
            return dbus.UInt32(1), dbus.Dictionary({}, signature="sv")
        if self.answer == "bind-none":  # as Plasma 5.27 does for a program with no app id
            return dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array([], signature="(sa{sv})")},
                                                   signature="sv")
        assigned = self.answer[len("assign:"):] if self.answer.startswith("assign:") else None
        results = []
        for shortcut in asked:
            trigger = assigned if assigned is not None else shortcut["preferred_trigger"]
            self.bound.setdefault(str(session), {})[shortcut["id"]] = trigger
            results.append((shortcut["id"], dbus.Dictionary({"description": shortcut["description"],
                                                              "trigger_description": trigger}, signature="sv")))
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array(results, signature="(sa{sv})")},
                                               signature="sv")

    @dbus.service.method(INTERFACE, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, _handle, session):
        results = [(i, dbus.Dictionary({"description": "", "trigger_description": t}, signature="sv"))
                   for i, t in self.bound.get(str(session), {}).items()]
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array(results, signature="(sa{sv})")},
                                               signature="sv")

    @dbus.service.signal(INTERFACE, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(INTERFACE, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(INTERFACE, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == INTERFACE and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                            name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary({"version": dbus.UInt32(1)} if interface == INTERFACE else {}, signature="sv")

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Answer(self, how):
        self.answer = str(how)

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def Press(self, session, shortcut_id):
        stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
        self.Activated(dbus.ObjectPath(session), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))
        self.Deactivated(dbus.ObjectPath(session), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def Change(self, session, trigger):
        ids = self.bound.get(str(session), {})
        for shortcut_id in ids:
            ids[shortcut_id] = str(trigger)
        changed = [(i, dbus.Dictionary({"description": "", "trigger_description": t}, signature="sv"))
                   for i, t in ids.items()]
        self.ShortcutsChanged(dbus.ObjectPath(session), dbus.Array(changed, signature="(sa{sv})"))


class Sessions(dbus.service.FallbackObject):
    """Every session object below …/session (the front end closes them here)."""

    def __init__(self, bus, shortcuts):
        super().__init__(bus, SESSIONS)
        self.shortcuts = shortcuts

    @dbus.service.method(SESSION_INTERFACE, in_signature="", out_signature="", rel_path_keyword="rel_path")
    def Close(self, rel_path=""):
        session = SESSIONS + rel_path
        self.shortcuts.bound.pop(session, None)
        say(f"close {session}")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    shortcuts = GlobalShortcuts(bus)
    sessions = Sessions(bus, shortcuts)
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    say("ready")
    loop.run()
    del shortcuts, sessions, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
