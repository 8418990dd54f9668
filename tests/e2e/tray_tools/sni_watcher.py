#!/usr/bin/python3
"""A StatusNotifierWatcher for tests, on the session bus it runs in.

Owns "org.kde.StatusNotifierWatcher", accepts item registrations, drops an
item when its bus name goes away, and reports a host as present (unless
--no-host). Writes one line per happening to stdout:

    ready
    registered <bus name>[<object path>]
    unregistered <bus name>[<object path>]
    refused <service>
    unanswered <service>
    host registered
    host unregistered

--reject refuses every registration (the item should then fall back),
--reject-first N only the first N; --ignore-first N leaves the first N
unanswered (the caller's call times out). --no-host reports no host; SIGUSR1
makes one arrive, SIGUSR2 makes it leave.

--kde stands in for KDE's watcher, which lives in kded: it also owns
"org.kde.kded5" and always reports a host, whether a shell runs or not. A
shell's host is then only a bus name: SIGUSR1 takes
"org.kde.StatusNotifierHost-<pid>" and SIGUSR2 releases it, with no signal of
the watcher ("host name owned", "host name released").
"""
import argparse
import os
import signal
import sys

try:
    from gi.repository import Gio, GLib
except ImportError:  # another python3 first on PATH: use Debian's, which has python3-gi
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_XML = """
<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
</node>
"""


def say(line):
    print(line, flush=True)


class Watcher:
    def __init__(self, host, reject, ignore=0):
        self.host = host
        self.reject = reject     # how many registrations to refuse; -1: all
        self.ignore = ignore     # how many to leave unanswered
        self.unanswered = []     # their invocations, kept so that nothing answers them
        self.items = []          # "<bus name><object path>", in order of registration
        self.owner_of = {}       # item -> unique name that owned it at registration
        self.connection = None
        self.host_name_id = 0    # --kde: the shell's host name, while owned
        self.info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]

    def on_bus(self, connection, _name):
        self.connection = connection
        connection.register_object(WATCHER_PATH, self.info, self.on_call, self.on_get, None)
        connection.signal_subscribe(
            "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            None, Gio.DBusSignalFlags.NONE, self.on_owner_changed)

    def on_name(self, _connection, _name):
        say("ready")

    def on_lost(self, _connection, name):
        say("lost " + name)
        sys.exit(1)

    def on_call(self, connection, sender, _path, _iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            if self.ignore > 0:
                self.ignore -= 1
                self.unanswered.append(invocation)
                say("unanswered " + params.unpack()[0])
                return
            if self.reject:
                self.reject -= 1 if self.reject > 0 else 0
                invocation.return_dbus_error("org.kde.StatusNotifierWatcher.Error.Refused", "refused by the test")
                say("refused " + params.unpack()[0])
                return
            service = params.unpack()[0]
            # A path registers the sender's object; a name means its /StatusNotifierItem.
            if service.startswith("/"):
                name, path = sender, service
            else:
                name, path = service, "/StatusNotifierItem"
            owner = self.owner(name)
            if owner is None or (owner != sender and name != sender):
                invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs",
                                             "the name is not owned by the caller")
                say("refused " + service)
                return
            item = name + path
            invocation.return_value(None)
            if item not in self.items:
                self.items.append(item)
                self.owner_of[item] = owner
                connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                                       GLib.Variant("(s)", (item,)))
            say("registered " + item)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
            self.host = True
            connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierHostRegistered", None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get(self, _connection, _sender, _path, _iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def owner(self, name):
        if name.startswith(":"):
            return name
        try:
            reply = self.connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                GLib.Variant("(s)", (name,)), GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None

    def on_owner_changed(self, connection, _sender, _path, _iface, _signal, params):
        name, old, new = params.unpack()
        if not old or new:
            return
        if name.startswith(":"):  # a connection closed: all its items go
            gone = [i for i in self.items if self.owner_of.get(i) == old]
        else:                     # a name was released: the items under it go
            gone = [i for i in self.items if i.startswith(name + "/")]
        for item in gone:
            self.items.remove(item)
            self.owner_of.pop(item, None)
            connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemUnregistered",
                                   GLib.Variant("(s)", (item,)))
            say("unregistered " + item)

    def host_name_arrives(self):
        if self.host_name_id:
            return
        self.host_name_id = Gio.bus_own_name_on_connection(
            self.connection, f"org.kde.StatusNotifierHost-{os.getpid()}", Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
            lambda _c, _n: say("host name owned"), None)

    def host_name_leaves(self):
        if not self.host_name_id:
            return
        Gio.bus_unown_name(self.host_name_id)
        self.host_name_id = 0
        say("host name released")

    def host_arrives(self):
        self.host = True
        if self.connection:
            self.connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierHostRegistered", None)
        say("host registered")

    def host_leaves(self):
        self.host = False
        if self.connection:
            self.connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierHostUnregistered", None)
        say("host unregistered")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--no-host", action="store_true", help="report no host; SIGUSR1 makes one arrive")
    parser.add_argument("--reject", action="store_true", help="refuse every item")
    parser.add_argument("--reject-first", type=int, default=0, metavar="N", help="refuse the first N registrations")
    parser.add_argument("--ignore-first", type=int, default=0, metavar="N",
                        help="leave the first N registrations unanswered")
    parser.add_argument("--kde", action="store_true",
                        help="KDE's watcher: owns org.kde.kded5 too and always reports a host; SIGUSR1 and SIGUSR2 "
                             "take and release a host's bus name")
    args = parser.parse_args()

    watcher = Watcher(host=args.kde or not args.no_host, reject=-1 if args.reject else args.reject_first,
                      ignore=args.ignore_first)
    loop = GLib.MainLoop()
    if args.kde:
        # kded's own name first, so that the watcher is known as kded's once "ready" is said.
        connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                             GLib.Variant("(su)", ("org.kde.kded5", 4)), GLib.VariantType("(u)"),
                             Gio.DBusCallFlags.NONE, 5000, None)
    Gio.bus_own_name(Gio.BusType.SESSION, WATCHER_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                     watcher.on_bus, watcher.on_name, watcher.on_lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, lambda: loop.quit() or False)
    arrives, leaves = ((watcher.host_name_arrives, watcher.host_name_leaves) if args.kde
                       else (watcher.host_arrives, watcher.host_leaves))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, lambda: arrives() or True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, lambda: leaves() or True)
    loop.run()


if __name__ == "__main__":
    main()
