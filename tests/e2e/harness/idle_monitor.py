#!/usr/bin/python3
"""A stand-in for the desktop's idle monitor (org.gnome.Mutter.IdleMonitor) on
the test's private session bus. The program's watches behave as the desktop's
do; the test says how long the user has been idle through a control interface
of its own, without waiting:

    SetIdle(t milliseconds)   idle that long: idle watches of that interval or less fire
    Active()                  input now: the user-active watches fire (and go)
    SetReplyDelay(u ms)       AddIdleWatch answers (and adds its watch) that much later

It prints one line per event on standard output:

    ready
    add-idle-watch-asked <interval>   (only while replies are delayed)
    add-idle-watch <id> <interval>
    add-user-active-watch <id>
    remove-watch <id>
    fired <id>

Run it with DBUS_SESSION_BUS_ADDRESS set; it ends on SIGTERM."""

import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.gnome.Mutter.IdleMonitor"
PATH = "/org/gnome/Mutter/IdleMonitor/Core"
INTERFACE = "org.gnome.Mutter.IdleMonitor"
CONTROL = "app.kestrune.test.IdleControl"


def say(text):
    print(text, flush=True)


class IdleMonitor(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.idle_ms = 0
        self.next_id = 1
        self.idle_watches = {}  # id -> interval
        self.active_watches = set()
        self.reply_delay_ms = 0

    def _new_id(self):
        watch_id = self.next_id
        self.next_id += 1
        return watch_id

    @dbus.service.method(INTERFACE, in_signature="", out_signature="t")
    def GetIdletime(self):
        return dbus.UInt64(self.idle_ms)

    @dbus.service.method(INTERFACE, in_signature="t", out_signature="u", async_callbacks=("reply", "_error"))
    def AddIdleWatch(self, interval, reply, _error):
        def add():
            watch_id = self._new_id()
            self.idle_watches[watch_id] = int(interval)
            say(f"add-idle-watch {watch_id} {int(interval)}")
            reply(dbus.UInt32(watch_id))
            return GLib.SOURCE_REMOVE

        if self.reply_delay_ms == 0:
            add()
            return
        say(f"add-idle-watch-asked {int(interval)}")
        GLib.timeout_add(self.reply_delay_ms, add)

    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def SetReplyDelay(self, milliseconds):
        self.reply_delay_ms = int(milliseconds)

    @dbus.service.method(INTERFACE, in_signature="", out_signature="u")
    def AddUserActiveWatch(self):
        watch_id = self._new_id()
        self.active_watches.add(watch_id)
        say(f"add-user-active-watch {watch_id}")
        return dbus.UInt32(watch_id)

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def RemoveWatch(self, watch_id):
        self.idle_watches.pop(int(watch_id), None)
        self.active_watches.discard(int(watch_id))
        say(f"remove-watch {int(watch_id)}")

    @dbus.service.signal(INTERFACE, signature="u")
    def WatchFired(self, watch_id):
        say(f"fired {int(watch_id)}")

    @dbus.service.method(CONTROL, in_signature="t", out_signature="")
    def SetIdle(self, idle_ms):
        self.idle_ms = int(idle_ms)
        for watch_id, interval in sorted(self.idle_watches.items()):
            if interval <= self.idle_ms:
                self.WatchFired(dbus.UInt32(watch_id))

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Active(self):
        self.idle_ms = 0
        fired, self.active_watches = sorted(self.active_watches), set()
        for watch_id in fired:
            self.WatchFired(dbus.UInt32(watch_id))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    monitor = IdleMonitor(bus)
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    say("ready")
    loop.run()
    del monitor, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
