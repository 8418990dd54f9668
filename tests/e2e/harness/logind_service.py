#!/usr/bin/python3
"""A stand-in for logind (org.freedesktop.login1) on the test's private system
bus: the program's session, its sleep inhibitors and the signals a test asks
for, through a control interface of its own:

    PrepareForSleep(b)   the manager's PrepareForSleep signal
    Lock() / Unlock()    the session's Lock / Unlock signals (no locker here:
                         LockedHint never changes)

Inhibit hands out the write end of a pipe and watches the read end, so it
sees the program close its descriptor. It prints one line per event:

    ready
    inhibit <n> <what> <mode>
    released <n>
    prepare-for-sleep <true|false>
    lock / unlock

Run it with DBUS_SYSTEM_BUS_ADDRESS set; it ends on SIGTERM."""

import os
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
SESSION_PATH = "/org/freedesktop/login1/session/_31"
CONTROL = "app.kestrune.test.LogindControl"


def say(text):
    print(text, flush=True)


class Session(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, SESSION_PATH)

    @dbus.service.signal(SESSION, signature="")
    def Lock(self):
        say("lock")

    @dbus.service.signal(SESSION, signature="")
    def Unlock(self):
        say("unlock")


class Manager(dbus.service.Object):
    def __init__(self, bus, session):
        super().__init__(bus, PATH)
        self.session = session
        self.inhibitors = 0

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, _pid):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetSession(self, _session_id):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, _who, _why, mode):
        self.inhibitors += 1
        number = self.inhibitors
        read_end, write_end = os.pipe()

        def closed(_fd, _condition):
            say(f"released {number}")
            os.close(read_end)
            return GLib.SOURCE_REMOVE

        GLib.io_add_watch(read_end, GLib.PRIORITY_DEFAULT, GLib.IO_HUP | GLib.IO_ERR, closed)
        say(f"inhibit {number} {what} {mode}")
        handed = dbus.types.UnixFd(write_end)  # a copy of its own goes to the caller
        os.close(write_end)
        return handed

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, going_to_sleep):
        say(f"prepare-for-sleep {'true' if going_to_sleep else 'false'}")

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def SendPrepareForSleep(self, going_to_sleep):
        self.PrepareForSleep(bool(going_to_sleep))

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def SendLock(self):
        self.session.Lock()

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def SendUnlock(self):
        self.session.Unlock()


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    session = Session(bus)
    manager = Manager(bus, session)
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    say("ready")
    loop.run()
    del manager, session, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
