"""The desktop entries a portable or development run writes for itself: its
scheme handler under the one desktop-file id, replacing the one older runs
wrote under the old id, and the window class the entries name."""

import os
import re
import shutil
import subprocess
import unittest

from harness import KestruneTestCase, wait_until
from harness.desktop_entries import DESKTOP_ID, LEGACY_ID, read_entry, write
from harness.program import Program



class OwnEntries(KestruneTestCase):
    def test_a_development_run_writes_its_handler_under_the_one_id(self):
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        write(os.path.join(applications, LEGACY_ID), "[Desktop Entry]\nType=Application\nName=Kestrune\n"
              "Exec=/opt/old/kestrune %u\nMimeType=x-scheme-handler/kestrune;\n")
        write(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"),
              f"[Default Applications]\nx-scheme-handler/kestrune={LEGACY_ID}\n")

        main = self.start_program()
        self.wait_shown(main)
        handler = os.path.join(applications, DESKTOP_ID)
        self.wait_for_file(handler)
        wait_until(lambda: not os.path.exists(os.path.join(applications, LEGACY_ID)), 10,
                   "the old id's handler to be removed")
        entry = read_entry(handler)
        self.assertEqual(entry["Exec"].split()[-1], "%u")
        self.assertEqual(entry["MimeType"], "x-scheme-handler/kestrune;")
        self.assertEqual(entry["StartupWMClass"], "Kestrune")
        self.assertEqual(entry["X-Kestrune-Written-By-Program"], "true")
        autostart = os.path.join(self.env["XDG_CONFIG_HOME"], "autostart", DESKTOP_ID)
        self.wait_for_file(autostart)
        if shutil.which("desktop-file-validate"):
            for path in (handler, autostart):
                done = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True, timeout=10)
                self.assertEqual((done.returncode, done.stdout), (0, ""), path)

        def default_handler():
            out = subprocess.run(["gio", "mime", "x-scheme-handler/kestrune"], env=self.env, capture_output=True,
                                 text=True, timeout=10).stdout
            match = re.search(r"Default application for “x-scheme-handler/kestrune”: (\S+)", out)
            return match.group(1) if match else None

        self.assertEqual(wait_until(default_handler, 10, "a default handler for kestrune: links"), DESKTOP_ID)

    def test_the_window_class_does_not_depend_on_the_file_name(self):
        renamed = os.path.join(self.tmp, "kestrune-nightly")
        shutil.copy(self.program.binary, renamed)
        self.program = Program(renamed, self.env, self.out_dir)
        main = self.start_program()
        wm_class = subprocess.run(["xprop", "-id", str(main), "WM_CLASS"], env=self.env, capture_output=True,
                                  text=True, timeout=10).stdout
        self.assertEqual(re.findall(r'"([^"]*)"', wm_class), ["kestrune", "Kestrune"])


if __name__ == "__main__":
    unittest.main()
