#!/usr/bin/python3
"""Checks the real tray backend through tray_backend_demo, the way a desktop sees it.

    check_tray_backend.py DEMO [--isolate]

1. With sni_watcher.py on the bus: the item registers, its properties and
   dbusmenu layout are what the program's tray shows, texts and the icon
   follow the calls, menu clicks and Activate reach the handlers, hiding
   releases the item and showing registers a new one, quitting removes it.
   A host that asks for the item's own menu (ContextMenu) gets a GtkMenu.
2. Whether a tray shows the icon, as the program asks before its close button
   minimizes: the item counts only while the watcher has a host for it, with
   no watcher, a watcher without a host, a host that arrives late or leaves, a
   watcher restart, refused and unanswered registrations (tried again with a
   growing delay).
3. Without a watcher, under trayer (an XEmbed tray): the status icon counts
   as shown only once embedded, a left click reports the icon's rectangle, a
   right click opens the menu and its items reach the handler, hiding removes
   the icon.

Needs an X display and a private session bus: --isolate starts both
(xvfb-run -a dbus-run-session). Waits on what it can observe, each wait with a
time-out; exits 1 at the first failed check.
"""
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sni_probe as probe  # noqa: E402  (re-runs this under Debian's python3 when gi is missing)

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 10.0

MENU = [  # shown label, enabled; None is a separator
    ("Start timer…", True), ("No timer running", False), None,
    ("Kestrune demo", False), ("Check for updates…", True), None,
    ("Open Kestrune", True), None,
    ("Quit Kestrune", True),
]


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def holds_for(what, fn, seconds):
    """fn stays true for the whole time (checked every 50 ms)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not fn():
            raise CheckFailed(f"{what} did not hold for {seconds} s")
        time.sleep(0.05)


def wait_until(what, fn, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = fn()
            if last:
                return last
        except probe.ProbeError as error:
            last = error
        time.sleep(0.05)
    raise CheckFailed(f"timed out waiting for {what} (last: {last!r})")


class Lines:
    """A child process whose stdout lines are collected as they come."""

    def __init__(self, args, stdin=False):
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.PIPE if stdin else None,
                                     text=True, bufsize=1)
        self.seen = []
        self.last_at = None  # when the line that wait_for returned arrived (monotonic)
        self.queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.queue.put((time.monotonic(), line.rstrip("\n")))
        self.queue.put(None)

    def wait_for(self, pattern, timeout=TIMEOUT):
        """The first new line matching pattern (a regex); earlier lines are kept in seen."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise CheckFailed(f"timed out waiting for a line matching {pattern!r}; saw {self.seen[-8:]}")
            try:
                entry = self.queue.get(timeout=left)
            except queue.Empty:
                continue
            if entry is None:
                raise CheckFailed(f"the process ended before a line matching {pattern!r}; saw {self.seen[-8:]}")
            at, line = entry
            self.seen.append(line)
            match = re.fullmatch(pattern, line)
            if match:
                self.last_at = at
                return match

    def drain(self):
        """Lines that arrived so far without waiting."""
        out = []
        while True:
            try:
                entry = self.queue.get_nowait()
            except queue.Empty:
                return out
            if entry is None:
                return out
            line = entry[1]
            self.seen.append(line)
            out.append(line)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        verb = command.split(" ", 1)[0]
        self.wait_for(f"done {re.escape(verb)}")

    def shown(self):
        """Whether the demo's tray says a tray shows its icon now."""
        self.send("shown")
        answer = next(line for line in reversed(self.seen) if line.startswith("shown "))
        return answer == "shown yes"

    def signal(self, number):
        self.proc.send_signal(number)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def shown_menu(bus, name):
    layout = probe.menu_layout(bus, name, "/MenuBar")
    return [None if e["separator"] else (e["label"], e["enabled"]) for e in layout]


def check_status_notifier_item(demo_path):
    bus = probe.session_bus()
    watcher = Lines([sys.executable, os.path.join(HERE, "sni_watcher.py")])
    demo = None
    try:
        watcher.wait_for("ready")
        demo = Lines([demo_path, "--still"], stdin=True)
        demo.wait_for("ready")
        first = watcher.wait_for(r"registered (org\.kde\.StatusNotifierItem-\d+-\d+)/StatusNotifierItem").group(1)
        expect(probe.registered_items(bus) == [first + "/StatusNotifierItem"], "the watcher lists the item")

        props = probe.item_properties(bus, first)
        for key, value in {"Id": "kestrune-tray", "Category": "ApplicationStatus", "Status": "Active",
                           "Title": "Kestrune", "label": "--:--", "ItemIsMenu": False, "Menu": "/MenuBar"}.items():
            expect(props[key] == value, f"{key} is {value!r}, not {props[key]!r}")
        expect(props["tooltip"] == {"title": "Kestrune", "description": ""}, f"tooltip: {props['tooltip']}")
        expect(props["icon_sizes"] == [[44, 44]] and props["icon_data_ok"], f"icon: {props['icon_sizes']}")
        expect(shown_menu(bus, first) == MENU, f"menu: {shown_menu(bus, first)}")

        # Texts follow the calls: the live title is the label beside the icon (the
        # item's Title stays the program's name), the tooltip's title is plain
        # text as given, underscores in labels are not access keys.
        demo.send("title ▶ 1:05")
        demo.send("tooltip Kestrune — <Design> & co · 1:05")
        demo.send("text timer-project snake_case project")
        props = probe.item_properties(bus, first)
        expect(props["Title"] == "Kestrune" and props["label"] == "▶ 1:05",
               f"title {props['Title']!r}, label {props['label']!r}")
        expect(props["tooltip"]["title"] == "Kestrune — <Design> & co · 1:05", f"tooltip: {props['tooltip']}")
        entry = probe.menu_layout(bus, first, "/MenuBar")[1]
        expect(entry["raw_label"] == "snake__case project" and entry["label"] == "snake_case project",
               f"label: {entry}")

        # Menu clicks reach the handler by item id; a disabled item does nothing.
        probe.click_label(bus, first, "/MenuBar", "Kestrune demo")
        probe.click_label(bus, first, "/MenuBar", "Open Kestrune")
        demo.wait_for("menu open")
        expect("menu version" not in demo.seen, "a click on a disabled item was delivered")

        # Activate is a left click at the host's point.
        probe.call_item(bus, first, "/StatusNotifierItem", "Activate", 120, 7)
        demo.wait_for(r"icon click left up rect=120,7,0,0")
        probe.call_item(bus, first, "/StatusNotifierItem", "SecondaryActivate", 121, 8)
        demo.wait_for(r"icon click middle up rect=121,8,0,0")

        # ContextMenu: the host asks the item for its own menu, which opens at the pointer.
        subprocess.run(["xdotool", "mousemove", "600", "300"], check=True)
        probe.call_item(bus, first, "/StatusNotifierItem", "ContextMenu", 600, 300)
        demo.wait_for(r"icon click right up rect=600,300,0,0")
        wait_until("the item's own menu", menu_open)
        subprocess.run(["xdotool", "key", "Down", "Down", "Return"], check=True)  # disabled items are skipped
        demo.wait_for("menu check-updates")

        # Hiding releases the name (the watcher drops the item); showing registers a new name.
        demo.send("hide")
        watcher.wait_for(f"unregistered {re.escape(first)}/StatusNotifierItem")
        expect(probe.registered_items(bus) == [], "no item is registered while hidden")
        demo.send("show")
        second = watcher.wait_for(r"registered (org\.kde\.StatusNotifierItem-\d+-\d+)/StatusNotifierItem").group(1)
        expect(second != first, "a shown item has a fresh name")
        expect(probe.item_properties(bus, second)["Status"] == "Active", "Status is Active again")
        expect(probe.item_properties(bus, second)["label"] == "▶ 1:05", "the label survives hiding")

        # Building the icon again under its id replaces it.
        demo.send("recreate")
        watcher.wait_for(f"unregistered {re.escape(second)}/StatusNotifierItem")
        third = watcher.wait_for(r"registered (org\.kde\.StatusNotifierItem-\d+-\d+)/StatusNotifierItem").group(1)
        expect(shown_menu(bus, third)[1] == ("snake_case project", False), "the menu keeps its texts")

        # Quit from the menu: the handler hides the icon and the program ends.
        probe.click_label(bus, third, "/MenuBar", "Quit Kestrune")
        demo.wait_for("menu quit")
        watcher.wait_for(f"unregistered {re.escape(third)}/StatusNotifierItem")
        expect(demo.proc.wait(TIMEOUT) == 0, "the demo exits with 0")
        demo = None

        # The animation: frames and titles change once a second.
        demo = Lines([demo_path], stdin=True)
        name = watcher.wait_for(r"registered (org\.kde\.StatusNotifierItem-\d+-\d+)/StatusNotifierItem").group(1)
        signals = ItemSignals(bus, name)
        demo.wait_for("tick 1 frame 0")
        digest = probe.item_properties(bus, name)["icon_digest"]
        demo.wait_for("tick 2 frame 1")
        props = wait_until("the next frame", lambda: (p := probe.item_properties(bus, name))["icon_digest"] != digest
                           and p)
        expect(props["label"].startswith("▶ 0:0"), f"label while running: {props['label']!r}")
        expect(shown_menu(bus, name)[0][0].startswith("Stop — 0:0"), "the timer item shows the time")
        # Each frame is announced with NewIcon; the pixmap itself is never broadcast.
        demo.wait_for("tick 3 frame 2")
        wait_until("NewIcon for the frames", lambda: signals.count("NewIcon") >= 2)
        expect(not signals.changed_with("IconPixmap"), "PropertiesChanged carried the whole pixmap")
        expect(signals.invalidated("IconPixmap"), "PropertiesChanged does not invalidate IconPixmap")
        expect(signals.count("XAyatanaNewLabel") >= 2 and signals.count("NewTitle") == 0,
               f"the clock moves the label, not the title: {signals.names()}")
        signals.close()
        demo.send("quit")
        expect(demo.proc.wait(TIMEOUT) == 0, "the demo exits with 0")
        demo = None
    finally:
        if demo:
            demo.stop()
        watcher.stop()


REGISTERED = r"registered (org\.kde\.StatusNotifierItem-\d+-\d+)/StatusNotifierItem"


def start_watcher(*switches):
    watcher = Lines([sys.executable, os.path.join(HERE, "sni_watcher.py"), *switches])
    watcher.wait_for("ready")
    return watcher


def start_demo(demo_path):
    demo = Lines([demo_path, "--still"], stdin=True)
    demo.wait_for("ready")
    return demo


def check_whether_shown(demo_path):
    """Whether a tray shows the icon follows the watcher and its host; no XEmbed tray runs here."""
    running = []
    try:
        # No watcher: the fallback status icon exists, but nothing embeds it.
        demo = start_demo(demo_path)
        running.append(demo)
        holds_for("nothing shows the icon without a watcher", lambda: not demo.shown(), 1.0)

        # A panel that starts later: the item registers and counts at once.
        watcher = start_watcher()
        running.append(watcher)
        watcher.wait_for(REGISTERED)
        wait_until("the icon shown once a panel is there", demo.shown)

        # The host leaves (StatusNotifierHostUnregistered) and comes back.
        watcher.signal(signal.SIGUSR2)
        watcher.wait_for("host unregistered")
        wait_until("the icon unseen once the host left", lambda: not demo.shown())
        watcher.signal(signal.SIGUSR1)
        watcher.wait_for("host registered")
        wait_until("the icon shown when the host is back", demo.shown)

        # The panel restarts: the watcher goes, then a new one without a host comes.
        watcher.stop()
        wait_until("the icon unseen without a watcher", lambda: not demo.shown())
        watcher = start_watcher("--no-host")
        running.append(watcher)
        watcher.wait_for(REGISTERED)
        holds_for("a watcher without a host shows nothing", lambda: not demo.shown(), 1.0)
        # Its host arrives late.
        watcher.signal(signal.SIGUSR1)
        watcher.wait_for("host registered")
        wait_until("the icon shown once the late host arrived", demo.shown)
        demo.send("quit")
        expect(demo.proc.wait(TIMEOUT) == 0, "the demo exits with 0")
        watcher.stop()

        # KDE's watcher (in kded) says a host is there whether a shell runs or
        # not: the icon counts only while a host's bus name is on the bus,
        # which comes and goes with no word from the watcher.
        watcher = start_watcher("--kde")
        running.append(watcher)
        demo = start_demo(demo_path)
        running.append(demo)
        watcher.wait_for(REGISTERED)
        holds_for("KDE's watcher with no shell shows nothing", lambda: not demo.shown(), 1.0)
        watcher.signal(signal.SIGUSR1)
        watcher.wait_for("host name owned")
        wait_until("the icon shown once a shell's host name is on the bus", demo.shown)
        watcher.signal(signal.SIGUSR2)
        watcher.wait_for("host name released")
        wait_until("the icon unseen once the shell's host name is gone", lambda: not demo.shown())
        demo.send("quit")
        expect(demo.proc.wait(TIMEOUT) == 0, "the demo exits with 0")
        watcher.stop()

        # Refused twice, then taken: tried again after about 1 s, then after about 2 s.
        watcher = start_watcher("--reject-first", "2")
        running.append(watcher)
        demo = start_demo(demo_path)
        running.append(demo)
        watcher.wait_for(r"refused .*")
        first = watcher.last_at
        expect(not demo.shown(), "a refused item counts as shown")
        watcher.wait_for(r"refused .*")
        second = watcher.last_at
        watcher.wait_for(REGISTERED)
        third = watcher.last_at
        expect(second - first >= 0.8 and third - second >= 1.6,
               f"retries {second - first:.2f} s and {third - second:.2f} s apart, not with a growing delay")
        wait_until("the icon shown once the watcher took it", demo.shown)
        demo.send("quit")
        watcher.stop()

        # No answer: the registration times out (5 s) and is tried again.
        watcher = start_watcher("--ignore-first", "1")
        running.append(watcher)
        demo = start_demo(demo_path)
        running.append(demo)
        watcher.wait_for(r"unanswered .*")
        expect(not demo.shown(), "an unanswered item counts as shown")
        watcher.wait_for(REGISTERED, timeout=20)
        wait_until("the icon shown after the timed-out registration", demo.shown)
        demo.send("quit")
        expect(demo.proc.wait(TIMEOUT) == 0, "the demo exits with 0")
    finally:
        for process in reversed(running):
            process.stop()


class ItemSignals:
    """The signals one item sends, collected while the checks wait."""

    def __init__(self, bus, name):
        owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                              probe.GLib.Variant("(s)", (name,)), probe.GLib.VariantType("(s)"),
                              probe.Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        self.bus = bus
        self.seen = []  # (signal name, arguments)
        self.id = bus.signal_subscribe(owner, None, None, "/StatusNotifierItem", None, probe.Gio.DBusSignalFlags.NONE,
                                       lambda _c, _s, _p, _i, signal, args: self.seen.append((signal, args.unpack())))

    def pump(self):
        context = probe.GLib.MainContext.default()
        while context.iteration(False):
            pass

    def names(self):
        self.pump()
        return [signal for signal, _args in self.seen]

    def count(self, signal):
        return self.names().count(signal)

    def changed_with(self, prop):
        self.pump()
        return [args for signal, args in self.seen if signal == "PropertiesChanged" and prop in args[1]]

    def invalidated(self, prop):
        self.pump()
        return [args for signal, args in self.seen if signal == "PropertiesChanged" and prop in args[2]]

    def close(self):
        self.bus.signal_unsubscribe(self.id)


def tray_windows():
    """Viewable windows of the demo inside trayer's panel."""
    root = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    panel = re.search(r"(0x[0-9a-f]+) \"panel\": \(\"panel\" \"trayer\"\)", root)
    if not panel:
        return []
    tree = subprocess.run(["xwininfo", "-id", panel.group(1), "-tree"], capture_output=True, text=True).stdout
    return [wid for wid in re.findall(r"(0x[0-9a-f]+) \"tray_backend_demo\"", tree)
            if "IsViewable" in subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout]


def menu_open():
    """Whether one of the demo's windows on screen is a popup menu."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "tray_backend_demo"],
                         capture_output=True, text=True).stdout.split()
    return any("POPUP_MENU" in subprocess.run(["xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"],
                                              capture_output=True, text=True).stdout for wid in ids)


def geometry(wid):
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    value = {key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
             for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"]


def check_status_icon(demo_path):
    if not shutil.which("trayer"):
        raise CheckFailed("trayer is not installed (scripts/setup.sh installs it)")
    trayer = None
    demo = None
    try:
        # The status icon stands in at once, but counts as shown only once a tray embeds it.
        demo = Lines([demo_path, "--still"], stdin=True)
        demo.wait_for("ready")
        holds_for("a status icon that no tray embeds is unseen", lambda: not demo.shown(), 1.0)
        trayer = start_trayer()
        wid = wait_until("the status icon in the tray", tray_windows)[0]
        wait_until("the embedded icon counted as shown", demo.shown)
        x, y, width, height = geometry(wid)

        subprocess.run(["xdotool", "mousemove", "--window", wid, "5", "5", "click", "1"], check=True)
        match = demo.wait_for(r"icon click left up rect=(-?\d+),(-?\d+),(\d+),(\d+)")
        rect = tuple(int(v) for v in match.groups())
        expect(rect == (x, y, width, height), f"the click's rectangle {rect} is the icon's {(x, y, width, height)}")

        # A right click opens the menu; the keyboard picks its first item.
        subprocess.run(["xdotool", "mousemove", "--window", wid, "5", "5", "click", "3"], check=True)
        demo.wait_for(r"icon click right down rect=.*")
        wait_until("the menu", menu_open)
        subprocess.run(["xdotool", "key", "Down", "Return"], check=True)
        demo.wait_for("menu timer")

        demo.send("hide")
        wait_until("the status icon to leave the tray", lambda: not tray_windows())
        expect(not demo.shown(), "a hidden icon counts as shown")
        demo.send("show")
        wait_until("the status icon back in the tray", tray_windows)
        wait_until("the icon shown again", demo.shown)

        # The tray goes away: the icon is no longer seen.
        stop_trayer(trayer)
        trayer = None
        wait_until("the icon unseen once the tray is gone", lambda: not demo.shown())
        demo.send("quit")
        expect(demo.proc.wait(TIMEOUT) == 0, "the demo exits with 0")
        demo = None
    finally:
        if demo:
            demo.stop()
        if trayer:
            stop_trayer(trayer)


def start_trayer():
    return subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                             "--height", "32"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop_trayer(trayer):
    trayer.terminate()
    try:
        trayer.wait(5)
    except subprocess.TimeoutExpired:
        trayer.kill()
        trayer.wait(5)


def main():
    args = sys.argv[1:]
    if "--isolate" in args:
        args.remove("--isolate")
        os.environ["NO_AT_BRIDGE"] = "1"
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "dbus-run-session", "--",
                   sys.executable, os.path.abspath(__file__), *args]
        sys.exit(subprocess.run(command).returncode)
    if len(args) != 1:
        sys.exit(__doc__)
    demo_path = os.path.abspath(args[0])
    for name, check in (("StatusNotifierItem", check_status_notifier_item), ("whether shown", check_whether_shown),
                        ("status icon", check_status_icon)):
        try:
            check(demo_path)
        except CheckFailed as failure:
            print(f"FAIL {name}: {failure}", flush=True)
            sys.exit(1)
        print(f"ok {name}", flush=True)


if __name__ == "__main__":
    main()
