"""The Windows program's notification-area icon and global shortcut under
wine: the icon docked in trayer and drawn, its menu opened by a right click,
Quit ending the program with 0 and taking the icon away; a left click
showing the timer window next to the icon; the close button only minimizing
while the icon is there; the shortcut from the saved preferences held by
the program against another program, and its key showing the timer window.

Wine docks notification-area icons into an XEmbed tray from its explorer
process, so the docked window is of class "explorer.exe"; a real Windows
shows them in the taskbar. Balloons (the reminders) are not tested here:
wine draws them as tooltips and reports no click on them, which only a
real Windows does (NIN_BALLOONUSERCLICK)."""

import json
import os
import re
import subprocess
import unittest

from harness import processes, x11
from harness.display import SCREEN
from harness.waiting import wait_until
from harness.wine import TIMER_TITLE, WINE, WineTestCase, exe_path

MOD_ALT, MOD_CONTROL = 0x1, 0x2
VK_J, VK_K = 0x4A, 0x4B
SCREEN_WIDTH = int(SCREEN.split("x")[0])
REFUSED = ("popover: Couldn't register ALT+CTRL+K (Windows or another program already uses that combination). "
           "It may be in use by another app.")


def probe_path():
    return os.path.join(os.path.dirname(exe_path()), "hotkey_probe.exe")


class WineTrayCase(WineTestCase):
    def docked_icon(self):
        """The icon's window inside trayer's panel, or None: trayer holds a
        socket per icon, and wine's docked icon is the client window inside it."""
        tree = subprocess.run(["xwininfo", "-tree", "-id", str(self.trayer_panel)], env=self.env,
                              capture_output=True, text=True, check=False).stdout
        for line in tree.splitlines():
            match = re.match(r'\s*(0x[0-9a-f]+) .*\("explorer\.exe" "[^"]*"\)\s+(\d+)x(\d+)', line)
            if match and int(match.group(2)) > 1 and int(match.group(3)) > 1:
                return int(match.group(1), 16)
        return None

    def wait_for_drawn_icon(self):
        icon = wait_until(self.docked_icon, 30, "the tray icon inside trayer")
        x, y, width, height = x11.geometry(self.env, icon)

        def drawn():
            return x11.area_is_drawn(self.screenshot("tray-icon"), x, y, width, height)

        wait_until(drawn, 15, "the tray icon to be drawn", interval=0.5)
        return x + width // 2, y + height // 2

    def menu_window(self):
        """The popup menu: a shown, untitled window of ours, larger than an icon."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True,
                              check=False).stdout
        for line in tree.splitlines():
            match = re.match(r'\s*(0x[0-9a-f]+) \(has no name\): \("kestrune\.exe" "[^"]*"\)\s+(\d+)x(\d+)', line)
            if match and int(match.group(2)) >= 80 and int(match.group(3)) >= 80:
                window = int(match.group(1), 16)
                if x11.map_state(self.env, window) == "IsViewable":
                    return window
        return None

    def click(self, x, y, button=1):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], env=self.env, check=True,
                       timeout=10)


class TrayIcon(WineTrayCase):
    def test_the_icon_docks_its_menu_opens_and_quit_ends_with_0_and_takes_the_icon_away(self):
        self.assertIsNone(self.docked_icon())
        self.start_program()
        x, y = self.wait_for_drawn_icon()
        self.assertIsNone(self.menu_window())

        self.click(x, y, button=3)
        menu = wait_until(self.menu_window, 15, "the tray menu to open")
        mx, my, width, height = x11.geometry(self.env, menu)
        self.screenshot("tray-menu")
        # Eight entries (five items, three separators): Quit is the last, at the bottom.
        self.click(mx + width // 2, my + height - 10)
        self.assertEqual(self.program.wait_for_exit(timeout=20), 0)
        # Wine also takes away the icons of a window that is gone; that Quit
        # removes the icon before the program ends (rather than leaving it
        # until the mouse passes over it) only a real Windows shows.
        wait_until(lambda: self.docked_icon() is None, 15, "the icon to leave trayer")

    def test_a_close_request_to_every_window_leaves_the_icon_working(self):
        # Windows and other programs ask every top-level window to close
        # (WM_CLOSE); the icons' hidden window stays, and with it the icon's events.
        self.start_program()
        x, y = self.wait_for_drawn_icon()
        result = subprocess.run([WINE, os.path.join(os.path.dirname(exe_path()), "close_probe.exe"),
                                 "KestruneTrayWindow"], env=self.env, capture_output=True, timeout=60, check=False)
        self.assertEqual(result.stdout.decode(errors="replace").strip(), "1")
        self.click(x, y, button=3)
        wait_until(self.menu_window, 15, "the tray menu to open")
        self.assertIsNotNone(self.docked_icon())

    def test_the_close_button_only_minimizes_while_the_icon_is_in_the_notification_area(self):
        # "Shown" is the notification area having taken the icon: the main
        # window's close button then keeps the program running in the tray.
        main = self.start_program()
        self.wait_shown(main)
        self.wait_for_drawn_icon()
        x11.close_window(self.env, main)
        self.wait_minimized(main)
        self.assertIsNone(self.program.main.poll())

    def test_a_left_click_shows_the_timer_window_and_the_next_hides_it(self):
        main = self.start_program()
        self.wait_shown(main)
        x, y = self.wait_for_drawn_icon()
        timer = self.wait_for_window(TIMER_TITLE)
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])
        self.click(x, y)
        self.wait_shown(timer)
        self.assertIsNone(self.menu_window())  # the menu opens on a right click only
        # Next to the icon: against the screen's right edge, its top level with
        # the click. Wine has no Shell_NotifyIconGetRect (only a real Windows
        # gives the icon's rectangle), so the click's point stands for it; a
        # few pixels go to the difference between wine's frame and openbox's.
        left, top, width, _ = x11.outer_geometry(self.env, timer)
        self.assertLessEqual(abs(left + width - SCREEN_WIDTH), 8, (left, top, width))
        self.assertLessEqual(abs(top - y), 8, (left, top, width, y))
        self.click(x, y)
        wait_until(lambda: not x11.is_shown(self.env, timer), 15, "the timer window to be hidden")


class Shortcut(WineTrayCase):
    def save_shortcut(self, shortcut):
        os.makedirs(self.program.config_dir, exist_ok=True)
        with open(self.program.config_file("popover-prefs.json"), "w", encoding="utf-8") as file:
            json.dump({"alwaysOnTop": False, "shortcut": shortcut}, file)

    def probe(self, *args):
        result = subprocess.run([WINE, probe_path(), *[str(a) for a in args]], env=self.env, capture_output=True,
                                timeout=60, check=False)
        return result.stdout.decode(errors="replace").strip()

    def test_the_saved_shortcut_is_held_by_the_program_and_its_key_shows_the_timer_window(self):
        self.save_shortcut("ALT+CTRL+K")
        main = self.start_program()
        self.wait_shown(main)
        timer = self.wait_for_window(TIMER_TITLE)
        # Held by the program: another program asking for it is refused; one
        # that the program does not hold is free for it.
        wait_until(lambda: self.probe(MOD_CONTROL | MOD_ALT, VK_K) == "taken", 20,
                   "the probe to find Ctrl+Alt+K taken")
        self.assertEqual(self.probe(MOD_CONTROL | MOD_ALT, VK_J), "free")

        self.assertEqual(self.shown_windows(TIMER_TITLE), [])
        # Wine delivers the hot key from key events its own windows receive:
        # the main window has the keyboard, as the program's window would
        # (a real Windows fires it whichever program has the keyboard).
        x11.activate_window(self.env, main)
        wait_until(lambda: x11.active_window(self.env) == main, 10, "the main window to be active")
        x11.press_keys(self.env, "ctrl+alt+k")
        self.wait_shown(timer)

    def test_a_saved_shortcut_another_program_holds_is_refused_with_its_reason(self):
        holder = processes.spawn([WINE, probe_path(), "hold", str(MOD_CONTROL | MOD_ALT), str(VK_K)], env=self.env,
                                 stdout_path=os.path.join(self.out_dir, "holder.out"),
                                 stderr_path=os.path.join(self.out_dir, "holder.err"))
        self.addCleanup(processes.kill_tree, holder)

        def holding():
            with open(os.path.join(self.out_dir, "holder.out"), encoding="utf-8") as out:
                return out.read().strip() == "holding"

        wait_until(holding, 30, "the other program to hold Ctrl+Alt+K")
        self.save_shortcut("ALT+CTRL+K")
        self.start_program()
        self.program.wait_for_log("the refused shortcut", lambda m: m == REFUSED)


if __name__ == "__main__":
    unittest.main()
