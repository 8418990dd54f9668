"""The tray icon's animation as a panel sees it: while a timer runs the
item's pixmap steps to the next frame every second, and after a stop it is
the idle image again. The frames follow the icon when a panel leaves and the
XEmbed tray shows it instead, and back."""

import hashlib
import subprocess
import time
import unittest

from harness import wait_until
from harness.tray import TrayItem, Watcher
from test_tray import TrayTestCase


class ItemSignals:
    """Counts the signals the item sends, as a panel that listens for them gets them."""

    def __init__(self, bus_address, name):
        from gi.repository import Gio, GLib

        self.context = GLib.MainContext.default()
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.bus = Gio.DBusConnection.new_for_address_sync(bus_address, flags, None, None)
        owner = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetNameOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(s)"),
                                   Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        self.seen = []
        self.bus.signal_subscribe(owner, None, None, "/StatusNotifierItem", None, Gio.DBusSignalFlags.NONE,
                                  lambda _c, _s, _p, _i, signal, _args: self.seen.append(signal))

    def count(self, signal):
        while self.context.iteration(False):
            pass
        return self.seen.count(signal)

    def close(self):
        self.bus.close_sync(None)


def pixmap(item):
    """The item's first pixmap as (width, height, bytes)."""
    pixmaps = item.prop("IconPixmap")
    if not pixmaps:
        return None
    width, height, data = pixmaps[0]
    return int(width), int(height), bytes(bytearray(data))


class IconFrames(TrayTestCase):
    def test_the_icon_steps_every_second_while_a_timer_runs_and_is_idle_after_the_stop(self):
        item = self.start_with_tray()
        idle = pixmap(item)
        self.assertIsNotNone(idle)
        session = self.dev.sign_in()
        self.dev.start_timer(session, "Acme")
        self.push_session(session)
        wait_until(lambda: item.label() == "▶ 0:00", 10, "the running timer in the tray")

        # Watch the pixmap for a few seconds: a change about every second, through the four frames,
        # each told to the panel with NewIcon (a panel reads the pixmap only then).
        signals = ItemSignals(self.bus.address, item.name)
        self.addCleanup(signals.close)
        changes, seen, last = [], set(), pixmap(item)
        told_before = signals.count("NewIcon")
        began = time.monotonic()
        while time.monotonic() - began < 6.5:
            now = pixmap(item)
            if now != last:
                changes.append(time.monotonic())
                seen.add(now)
                last = now
            time.sleep(0.05)
        told = signals.count("NewIcon") - told_before
        self.assertGreaterEqual(len(changes), 5, f"{len(changes)} frame changes in 6.5 s")
        self.assertLessEqual(len(changes), 8, f"{len(changes)} frame changes in 6.5 s")
        self.assertGreaterEqual(told, 5, f"{told} NewIcon signals in 6.5 s")
        self.assertLessEqual(told, 8, f"{told} NewIcon signals in 6.5 s")
        self.assertEqual(len(seen), 4, "the four animation frames")
        self.assertNotIn(idle, seen)

        item.click(lambda label: label.startswith("Stop — "))
        wait_until(lambda: item.label() == "--:--", 10, "the idle title after the stop")
        wait_until(lambda: pixmap(item) == idle, 3, "the idle image after the stop")


def distinct_within(read, seconds):
    """The distinct values read() gave over the next `seconds` (None left out)."""
    seen = set()
    began = time.monotonic()
    while time.monotonic() - began < seconds:
        value = read()
        if value is not None:
            seen.add(value)
        time.sleep(0.1)
    return seen


class FramesOnBothFaces(TrayTestCase):
    TRAY_HOST = False  # the test starts, stops and starts again a watcher of its own

    def drawn(self, window):
        """A digest of the icon window's pixels as the X server holds them (None once it is gone)."""
        shot = subprocess.run(["import", "-silent", "-window", str(window), "rgba:-"], env=self.env,
                              capture_output=True)
        return hashlib.sha256(shot.stdout).hexdigest() if shot.returncode == 0 and shot.stdout else None

    def test_the_frames_follow_the_icon_from_the_panel_to_the_xembed_tray_and_back(self):
        panel = self.start_trayer()
        self.tray_host = Watcher(self.out_dir).start(self.env)  # ended by the teardown
        item = self.start_with_tray()
        session = self.dev.sign_in()
        self.dev.start_timer(session, "Acme")
        self.push_session(session)
        wait_until(lambda: item.label() == "▶ 0:00", 10, "the running timer in the tray")
        self.assertGreaterEqual(len(distinct_within(lambda: pixmap(item), 3.5)), 3, "frames on the panel")
        self.assertIsNone(self.xembed_icon(panel), "no XEmbed icon while a panel shows the item")

        # The panel goes away: the XEmbed tray shows the icon, and it goes on stepping there.
        self.tray_host.stop()
        icon = wait_until(lambda: self.xembed_icon(panel), 20, "the icon inside trayer")
        wait_until(lambda: self.drawn(icon), 10, "the XEmbed icon drawn")
        frames = distinct_within(lambda: self.drawn(icon), 4.5)
        self.assertGreaterEqual(len(frames), 3, f"{len(frames)} distinct images of the XEmbed icon in 4.5 s")

        # A panel again: the XEmbed icon goes, and the panel's item steps on.
        self.tray_host = Watcher(self.out_dir).start(self.env)
        name, path = self.tray_host.wait_for_item()
        wait_until(lambda: self.xembed_icon(panel) is None, 20, "the XEmbed icon gone once a panel is back")
        again = TrayItem(self.bus.address, name, path)
        self.assertGreaterEqual(len(distinct_within(lambda: pixmap(again), 3.5)), 3, "frames on the new panel")


if __name__ == "__main__":
    unittest.main()
