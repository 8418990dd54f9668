"""The Windows program's shell under wine: its windows, its log in the roaming
application data, and second starts handed to the running instance."""

import json
import os
import re
import subprocess
import time
import unittest

from harness import x11
from harness.waiting import wait_until
from harness.wine import MAIN_TITLE, TIMER_TITLE, WINE, WineTestCase, exe_path
from wine.test_tray import WineTrayCase

SECOND_START = "second instance argv: "
# Wine has no WebView2 Runtime.
NO_RUNTIME = "web: the WebView2 Runtime is not available ("
# The sizes wine takes from the program's icon for the title bar and the task list.
ICON_SIZES = [(16, 16), (32, 32)]


class Windows(WineTestCase):
    def window_icon_sizes(self, window):
        """The sizes of the icons in the window's _NET_WM_ICON, as xprop lists them."""
        text = subprocess.run(["xprop", "-id", str(window), "_NET_WM_ICON"], env=self.env, capture_output=True,
                              text=True, check=False).stdout
        return sorted({(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", text)})

    def test_two_windows_with_their_titles_the_timer_window_hidden_and_the_log_in_roaming_app_data(self):
        main = self.start_program()
        self.wait_shown(main)
        # The timer window exists from the start, hidden until asked for.
        timer = self.wait_for_window(TIMER_TITLE)
        self.assertNotEqual(x11.map_state(self.env, timer), "IsViewable")
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])
        # The configured size, 1280 x 800 logical pixels, at wine's 96 DPI.
        self.assertEqual(x11.geometry(self.env, main)[2:], (1280, 800))
        self.assertTrue(self.program.log_path.endswith(
            os.path.join("AppData", "Roaming", "app.kestrune.desktop", "desktop.log")), self.program.log_path)
        # The program's own icon (its resources' first), as wine hands it to the window manager.
        self.assertEqual(self.window_icon_sizes(main), ICON_SIZES)
        self.program.wait_for_log("the runtime's absence, once", lambda m: m.startswith(NO_RUNTIME))
        self.assertEqual(self.program.count_log(lambda m: m.startswith(NO_RUNTIME)), 1)


class Scaling(WineTestCase):
    def test_the_windows_logical_sizes_are_scaled_to_the_displays_dpi(self):
        # 120 DPI (125 %) for the prefix's user, as the display settings would set it.
        added = subprocess.run([WINE, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                                "REG_DWORD", "/d", "120", "/f"], env=self.env, capture_output=True, timeout=60,
                               check=False)
        self.assertEqual(added.returncode, 0, added.stderr)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, check=False)
        main = self.start_program()
        self.wait_shown(main)
        # 1280 x 800 logical pixels, 1600 x 1000 physical ones.
        self.assertEqual(x11.geometry(self.env, main)[2:], (1600, 1000))
        # Only a real Windows can show a window moved to a monitor of another DPI being
        # resized for it (WM_DPICHANGED): wine gives every monitor the one DPI.


class SecondStart(WineTestCase):
    def test_a_second_start_exits_0_at_once_and_the_first_brings_its_window_forward(self):
        main = self.start_program()
        self.wait_shown(main)
        # Minimized as the title bar's button does it on Windows. (A minimize by
        # the X window manager reaches wine's Win32 window through WM_STATE,
        # and wine's restore of such a window does not always map it again:
        # a gap of wine's, not of the program's.)
        result = subprocess.run([WINE, os.path.join(os.path.dirname(exe_path()), "minimize_probe.exe"), MAIN_TITLE],
                                env=self.env, capture_output=True, timeout=60, check=False)
        self.assertEqual(result.stdout.decode(errors="replace").strip(), "1")
        self.wait_minimized(main)
        before = len(self.program.log_lines())
        started = time.monotonic()
        self.assertEqual(self.program.run_to_end(timeout=20), 0)
        self.assertLess(time.monotonic() - started, 10.0)
        lines = self.program.wait_for_log("the second start's arguments", "^" + SECOND_START, after=before)
        self.assertIn("kestrune.exe", lines[0])
        # The hook brings the main window forward: shown again, and the active window.
        self.wait_shown(main)
        wait_until(lambda: x11.active_window(self.env) == main, 10, "the main window to be the active one")
        self.assertEqual(len(self.program.instances()), 1)
        # Only a real Windows can show the main window brought in front of another program's
        # active window: there the second start's AllowSetForegroundWindow lets the running
        # instance take the foreground. Wine asks the window manager, which keeps the other
        # program in front (focus-stealing prevention); a minimized window is restored and active.

    def test_a_main_window_left_off_the_screen_comes_back_onto_it(self):
        main = self.start_program()
        self.wait_shown(main)
        # As far off as the window manager lets it go: the top of the window's middle off the screen.
        subprocess.run(["xdotool", "windowmove", "--sync", str(main), "2600", "1300"], env=self.env, check=True,
                       timeout=15)

        def top_middle_off_screen():
            x, y, width, _height = x11.outer_geometry(self.env, main)
            return x + width // 2 >= 1920 or y + 12 >= 1080

        wait_until(top_middle_off_screen, 10, "the main window to be off the screen")
        self.assertEqual(self.program.run_to_end(timeout=20), 0)
        # Placed from the monitors the program lists (one, 1920 x 1080 here) and its window's outer rectangle.
        def on_screen():
            x, y, width, height = x11.outer_geometry(self.env, main)
            return x >= 0 and y >= 0 and x + width <= 1920 and y + height <= 1080

        wait_until(on_screen, 10, "the main window to be on the screen again")

    def test_a_second_start_with_a_link_hands_the_link_over(self):
        main = self.start_program()
        self.wait_shown(main)
        before = len(self.program.log_lines())
        link = "kestrune://open?from=second-start"
        self.assertEqual(self.program.run_to_end(link, timeout=20), 0)
        lines = self.program.wait_for_log("the link, handed over", "^" + SECOND_START, after=before)
        self.assertTrue(lines[0].endswith(f'"{link}"]'), lines[0])
        self.assertEqual(len(self.program.instances()), 1)


class TimerWindow(WineTestCase):
    def save_popover_prefs(self, always_on_top):
        os.makedirs(self.program.config_dir, exist_ok=True)
        with open(self.program.config_file("popover-prefs.json"), "w", encoding="utf-8") as file:
            json.dump({"alwaysOnTop": always_on_top, "shortcut": ""}, file)

    def test_a_second_start_asking_for_the_timer_window_shows_it_above_the_others_as_saved(self):
        self.save_popover_prefs(True)
        main = self.start_program()
        self.wait_shown(main)
        timer = self.wait_for_window(TIMER_TITLE)
        self.assertEqual(self.program.run_to_end("--show-timer", timeout=20), 0)
        self.wait_shown(timer)
        # Always on top (HWND_TOPMOST), which wine hands the window manager as "above".
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in x11.net_wm_state(self.env, timer), 10,
                   "the timer window to be kept above the others")
        self.assertNotIn("_NET_WM_STATE_ABOVE", x11.net_wm_state(self.env, main))


class CloseButton(WineTrayCase):
    def test_the_close_button_minimizes_the_main_window_while_the_tray_icon_is_shown(self):
        main = self.start_program()
        self.wait_shown(main)
        self.wait_for_drawn_icon()
        # The window's close request reaches the program, which keeps running in the tray.
        x11.close_window(self.env, main)
        self.wait_minimized(main)
        self.assertEqual(len(self.program.instances()), 1)
        self.assertIsNone(self.program.main.poll())


class WindowState(WineTrayCase):
    def quit_from_the_tray_menu(self, x, y):
        self.click(x, y, button=3)
        menu = wait_until(self.menu_window, 15, "the tray menu to open")
        mx, my, width, height = x11.geometry(self.env, menu)
        self.click(mx + width // 2, my + height - 10)  # Quit Kestrune, the last entry

    def test_the_main_window_comes_back_where_and_as_large_as_it_was_left(self):
        main = self.start_program()
        self.wait_shown(main)
        x, y = self.wait_for_drawn_icon()
        subprocess.run(["xdotool", "windowsize", "--sync", str(main), "1000", "760"], env=self.env, check=True,
                       timeout=15)
        subprocess.run(["xdotool", "windowmove", "--sync", str(main), "240", "160"], env=self.env, check=True,
                       timeout=15)
        left = wait_until(lambda: (lambda g: g if g[2:] == (1000, 760) else None)(x11.geometry(self.env, main)), 10,
                          "the main window to take its new size")
        self.quit_from_the_tray_menu(x, y)
        self.assertEqual(self.program.wait_for_exit(timeout=20), 0)
        with open(self.program.config_file(".window-state.json"), encoding="utf-8") as file:
            saved = json.load(file)["main"]
        self.assertFalse(saved["maximized"])

        again = self.start_program()
        self.wait_shown(again)
        wait_until(lambda: x11.geometry(self.env, again) == left, 10,
                   f"the main window at {left} again (it is at {x11.geometry(self.env, again)})")


if __name__ == "__main__":
    unittest.main()
