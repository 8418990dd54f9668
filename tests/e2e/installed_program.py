"""The program as the Debian package installs it (run by
scripts/check_packaging.sh after dpkg -i, with KESTRUNE_BIN=/usr/bin/kestrune):
its main window against the dev service, the window class its desktop entry
names, the package's entry serving kestrune: links, and no entries of its own
beside it."""

import os
import re
import subprocess
import unittest

from harness import KestruneTestCase, wait_until
from harness.desktop_entries import DESKTOP_ID, LEGACY_ID, read_entry, write
from harness.case import program_path

PACKAGED_ENTRY = "/usr/share/applications/app.kestrune.desktop.desktop"
SECOND_INSTANCE = "second instance argv: "


class InstalledProgram(KestruneTestCase):
    def setUp(self):
        super().setUp()
        if not program_path().startswith("/usr/"):
            self.skipTest("only for the installed program (KESTRUNE_BIN=/usr/bin/kestrune)")
        self.applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")

    def test_installed_program_runs_under_its_packaged_entry(self):
        # What earlier portable and development runs left in this profile:
        # their own scheme handler under today's id and under the old one,
        # the old one made the default, and an entry of the user's own.
        stale = ("[Desktop Entry]\nType=Application\nName=Kestrune\nExec=/opt/old/bin/kestrune %u\n"
                 "MimeType=x-scheme-handler/kestrune;\nX-Kestrune-Written-By-Program=true\n")
        write(os.path.join(self.applications, DESKTOP_ID), stale)
        write(os.path.join(self.applications, LEGACY_ID), stale.replace("X-Kestrune-Written-By-Program=true\n", ""))
        write(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"),
              f"[Default Applications]\nx-scheme-handler/kestrune={LEGACY_ID}\n")
        users_own = os.path.join(self.applications, "kestrune-work.desktop")
        write(users_own, "[Desktop Entry]\nType=Application\nName=Work\nExec=/opt/old/bin/kestrune --autostart\n")

        main = self.start_program()
        self.wait_shown(main)
        self.dev.wait_for_request("the start page", method="GET", path="/index.html", listener="pages")

        # The windows' class is the one the packaged entry names.
        entry = read_entry(PACKAGED_ENTRY)
        wm_class = subprocess.run(["xprop", "-id", str(main), "WM_CLASS"], env=self.env, capture_output=True,
                                  text=True, timeout=10).stdout
        self.assertEqual(re.findall(r'"([^"]*)"', wm_class), ["kestrune", entry["StartupWMClass"]])

        # The program's own stale entries go; the user's stays; nothing new is written.
        wait_until(lambda: not os.path.exists(os.path.join(self.applications, DESKTOP_ID))
                   and not os.path.exists(os.path.join(self.applications, LEGACY_ID)), 15,
                   "the stale scheme handlers to be removed")
        self.assertEqual(os.listdir(self.applications), ["kestrune-work.desktop"])

        # The launch at login starts the installed program.
        autostart = os.path.join(self.env["XDG_CONFIG_HOME"], "autostart", DESKTOP_ID)
        self.wait_for_file(autostart)
        self.assertEqual(read_entry(autostart)["Exec"], "/usr/bin/kestrune --autostart")

        # The desktop hands kestrune: links to the packaged entry, and through
        # it to the running program.
        query = subprocess.run(["gio", "mime", "x-scheme-handler/kestrune"], env=self.env, capture_output=True,
                               text=True, timeout=10).stdout
        self.assertIn(f"Default application for “x-scheme-handler/kestrune”: {DESKTOP_ID}", query)
        link = "kestrune://auth/callback?code=a1B2"
        subprocess.run(["gio", "open", link], env=self.env, check=True, timeout=30)
        lines = self.program.wait_for_log("second instance argv", lambda m: m.startswith(SECOND_INSTANCE), 30)
        # (The log masks the code.)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r'^second instance argv: \["(/usr/bin/)?kestrune", "kestrune://auth/callback\?code=')


if __name__ == "__main__":
    unittest.main()
