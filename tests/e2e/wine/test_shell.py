"""The Windows program's shell under wine: its windows, its log in the roaming
application data, and second starts handed to the running instance."""

import os
import time
import unittest

from harness import x11
from harness.waiting import wait_until
from harness.wine import MAIN_TITLE, TIMER_TITLE, WineTestCase

SECOND_START = "second instance argv: "
NO_PAGES = "windows: pages are not available in this build (it has no web view); each window shows a line saying so"


class Windows(WineTestCase):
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
        self.program.wait_for_log("the pages' absence, once", lambda m: m == NO_PAGES)
        self.assertEqual(self.program.count_log(lambda m: m == NO_PAGES), 1)


class SecondStart(WineTestCase):
    def test_a_second_start_exits_0_at_once_and_the_first_brings_its_window_forward(self):
        main = self.start_program()
        self.wait_shown(main)
        x11.minimize_window(self.env, main)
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

    def test_a_second_start_with_a_link_hands_the_link_over(self):
        main = self.start_program()
        self.wait_shown(main)
        before = len(self.program.log_lines())
        link = "kestrune://open?from=second-start"
        self.assertEqual(self.program.run_to_end(link, timeout=20), 0)
        lines = self.program.wait_for_log("the link, handed over", "^" + SECOND_START, after=before)
        self.assertTrue(lines[0].endswith(f'"{link}"]'), lines[0])
        self.assertEqual(len(self.program.instances()), 1)


if __name__ == "__main__":
    unittest.main()
