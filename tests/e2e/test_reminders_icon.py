"""The reminder carries the program's icon however the program runs: from
the build folder and from a portable folder it names the icon file that comes
with the program (no icon theme the notification service reads has it); an
installed program gives its themed name, which the package put in the
system's icon theme. Either way the notification's image hint carries it
("image-path": a file's path or an icon name)."""

import os
import shutil

from harness import wait_until
from harness.case import program_path
from harness.desktop_entries import DESKTOP_ID, write
from reminder_case import EVERY_DAY, ReminderTestCase, hours_around_now

_HERE = os.path.dirname(os.path.abspath(__file__))
ICON_NAME = "app.kestrune.desktop"
ICON_IN_THEME = os.path.join("icons", "hicolor", "scalable", "apps", ICON_NAME + ".svg")
PACKAGED_ICON = os.path.normpath(os.path.join(_HERE, "..", "..", "packaging", "icons", ICON_NAME + ".svg"))
PACKAGED_ENTRY = os.path.normpath(os.path.join(_HERE, "..", "..", "packaging", DESKTOP_ID))


def same_bytes(first, second):
    with open(first, "rb") as a, open(second, "rb") as b:
        return a.read() == b.read()


class ReminderIcon(ReminderTestCase):
    def first_reminder(self):
        self.start_signed_in()
        self.set_prefs(minutes=1, days=EVERY_DAY, **hours_around_now())
        return wait_until(lambda: next(iter(self.no_timer_reminders()), None), 90, "the reminder")

    def copy_program(self, bin_dir):
        os.makedirs(bin_dir)
        shutil.copy2(self.program.binary, os.path.join(bin_dir, "kestrune"))
        self.program.binary = os.path.join(bin_dir, "kestrune")

    def assert_icon_file(self, note, expected):
        self.assertEqual(note["app_icon"], "", note)
        self.assertEqual(list(note["image"]), ["image-path"], note)
        path = note["image"]["image-path"]
        self.assertTrue(os.path.isfile(path), note)
        self.assertTrue(os.path.samefile(path, expected), note)
        self.assertTrue(same_bytes(path, PACKAGED_ICON), note)

    def test_from_the_build_folder_the_icon_file_beside_the_program(self):
        beside = os.path.join(os.path.dirname(program_path()), "share", ICON_IN_THEME)
        self.assert_icon_file(self.first_reminder(), beside)

    def test_from_a_portable_folder_the_folders_own_icon_file(self):
        folder = os.path.join(self.tmp, "apps", "kestrune-desktop")
        self.copy_program(os.path.join(folder, "bin"))
        icon = os.path.join(folder, "share", ICON_IN_THEME)
        os.makedirs(os.path.dirname(icon))
        shutil.copy2(PACKAGED_ICON, icon)
        write(os.path.join(folder, "install-kind"), "portable")
        self.assert_icon_file(self.first_reminder(), icon)

    def test_installed_the_themed_name(self):
        # The package's layout under a prefix of the test's own, first among the
        # system's data folders: the program, its entry (which starts it) and its icon.
        prefix = os.path.join(self.tmp, "usr")
        self.copy_program(os.path.join(prefix, "bin"))
        with open(PACKAGED_ENTRY, encoding="utf-8") as entry:
            text = entry.read().replace("Exec=kestrune ", "Exec=" + self.program.binary + " ")
        write(os.path.join(prefix, "share", "applications", DESKTOP_ID), text)
        icon = os.path.join(prefix, "share", ICON_IN_THEME)
        os.makedirs(os.path.dirname(icon))
        shutil.copy2(PACKAGED_ICON, icon)
        data_dirs = self.env.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
        self.env["XDG_DATA_DIRS"] = os.path.join(prefix, "share") + ":" + data_dirs

        # The name as the image hint, which the notification service looks up in its icon theme.
        note = self.first_reminder()
        self.assertEqual(note["app_icon"], "", note)
        self.assertEqual(note["image"], {"image-path": ICON_NAME}, note)


if __name__ == "__main__":
    import unittest

    unittest.main()
