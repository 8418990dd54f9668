"""The Windows program's dialogs under wine: a task dialog raised from the
tray menu, found on the display by its title, answered with Enter.

Wine draws a task dialog's texts inside its one X window, so what the dialog
says is checked in the log line that goes with it; a real Windows shows the
same texts with the kind's icon (what only it can show: the icon itself and
the look of the common controls of version 6)."""

import subprocess
import unittest

from harness import x11
from harness.waiting import wait_until
from wine.test_tray import WineTrayCase

UPDATE_TITLE = "Update Kestrune"
NOT_CONFIGURED = "updater: not configured ("


class TrayDialog(WineTrayCase):
    def enabled_rows(self, menu):
        """The (top, bottom) pixel rows of the menu's enabled entries, top to bottom: the rows
        that hold black text (greyed-out entries and separators are lighter)."""
        mx, my, width, height = x11.geometry(self.env, menu)
        shot = self.screenshot("tray-menu")
        pixels = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{mx}+{my}", "+repage",
                                 "-colorspace", "gray", "-depth", "8", "gray:-"],
                                capture_output=True, check=True, timeout=20).stdout
        if len(pixels) != width * height:
            return None
        # Inside the menu's frame only.
        inked = [3 <= y < height - 3 and any(value < 64 for value in pixels[y * width + 3:(y + 1) * width - 3])
                 for y in range(height)]
        rows, top = [], None
        for y, ink in enumerate(inked + [False]):
            if ink and top is None:
                top = y
            elif not ink and top is not None:
                rows.append((top, y))
                top = None
        return rows or None

    def test_check_for_updates_in_the_tray_menu_shows_a_dialog_that_enter_answers(self):
        main = self.start_program()
        self.wait_shown(main)
        x, y = self.wait_for_drawn_icon()
        # The start's own quiet check (no dialog) comes first.
        self.program.wait_for_log("the start's update check", lambda m: m.startswith(NOT_CONFIGURED), timeout=30)
        before = len(self.program.log_lines())
        self.assertEqual(x11.find_windows(self.env, UPDATE_TITLE), [])

        self.click(x, y, button=3)
        menu = wait_until(self.menu_window, 15, "the tray menu to open")
        rows = wait_until(lambda: self.enabled_rows(menu), 10, "the menu's entries to be drawn")
        # Start timer…, Check for updates…, Open Kestrune, Quit Kestrune (the version and the
        # timer's project are greyed out).
        self.assertEqual(len(rows), 4, rows)
        mx, my, width, _height = x11.geometry(self.env, menu)
        self.click(mx + width // 3, my + (rows[1][0] + rows[1][1]) // 2)
        dialog = self.wait_for_window(UPDATE_TITLE, timeout=20)
        self.wait_shown(dialog)
        self.program.wait_for_log("the reason the dialog gives", lambda m: m.startswith(NOT_CONFIGURED),
                                  after=before)
        self.screenshot("update-dialog")

        # Enter answers with the default button, which has the keyboard.
        x11.activate_window(self.env, dialog)
        x11.press_keys(self.env, "Return")
        wait_until(lambda: not x11.find_windows(self.env, UPDATE_TITLE) or
                   not x11.is_shown(self.env, dialog), 15, "the dialog to close")
        self.assertEqual(len(self.program.instances()), 1)


if __name__ == "__main__":
    unittest.main()
