#!/usr/bin/python3
"""A stand-in for the desktop's notification service
(org.freedesktop.Notifications) on the test's private session bus. It keeps
what the program shows and, on the test's word, reports a chosen action the
way a notification daemon does:

    Invoke(u id, s action_key)   ActionInvoked(id, action_key), then NotificationClosed(id, 2)

It prints one line per event on standard output:

    ready
    notify {"id": …, "replaces": …, "app": …, "app_icon": …, "image": …, "summary": …, "body": …,
            "actions": [key, label, …]}

where "image" is the hint that carries a picture: {"image-path": …}, or
{"image-data": true} for pixels, or {} for none.
    close <id>

Run it with DBUS_SESSION_BUS_ADDRESS set; it ends on SIGTERM."""

import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"
CONTROL = "app.kestrune.test.NotificationsControl"


def say(text):
    print(text, flush=True)


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.next_id = 1
        self.open = set()

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("kestrune-test-notifications", "kestrune.test", "1", "1.2")

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, _timeout):
        if int(replaces_id) in self.open:
            notification_id = int(replaces_id)
        else:
            notification_id = self.next_id
            self.next_id += 1
        self.open.add(notification_id)
        image = {}
        for key in ("image-path", "image_path"):
            if key in hints:
                image["image-path"] = str(hints[key])
        for key in ("image-data", "image_data", "icon_data"):
            if key in hints:
                image["image-data"] = True
        say("notify " + json.dumps({"id": notification_id, "replaces": int(replaces_id), "app": str(app_name),
                                    "app_icon": str(app_icon), "image": image,
                                    "summary": str(summary), "body": str(body),
                                    "actions": [str(a) for a in actions]}))
        return dbus.UInt32(notification_id)

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        if int(notification_id) in self.open:
            self.open.discard(int(notification_id))
            say(f"close {int(notification_id)}")
            self.NotificationClosed(dbus.UInt32(notification_id), dbus.UInt32(3))

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def Invoke(self, notification_id, action_key):
        self.ActionInvoked(dbus.UInt32(notification_id), action_key)
        self.open.discard(int(notification_id))
        self.NotificationClosed(dbus.UInt32(notification_id), dbus.UInt32(2))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    service = Notifications(bus)
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    say("ready")
    loop.run()
    del service, name
    return 0


if __name__ == "__main__":
    sys.exit(main())
