"""The Windows setup program and updates under wine, as a user meets them:
a silent install into a fresh profile, an update handed over to the newer
setup program from the dev service's feed, a tampered package refused before
anything runs, a silent uninstall that keeps the settings, and installs over
an existing install and over a running copy.

A running copy here is update_driver.exe: it holds the program's session
mutex and message window as Kestrune does, and runs the Windows updater the
way the update flow does once the user chose "Install now" (the tray's
question itself is the update flow's, tested with the core). What only a real
Windows shows: SmartScreen's verdict on a signed setup program, the
signature's trust in Explorer, and an administrator's machine-wide install."""

import os
import unittest

from harness.waiting import holds_for, wait_until
from wine_setup_case import (APPROVED_KEY, NEXT_PROGRAM, NEXT_SETUP, NEXT_VERSION, PROGRAM, RUN_KEY, SCHEME_KEY,
                             SETUP, UNINSTALL_KEY, VERSION, DRIVER, WineSetupCase, digest, folder_snapshot)

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))


def facility_built(source):
    """Whether the program's facility in src/windows/<source> is built (no longer a placeholder)."""
    with open(os.path.join(ROOT, "src", "windows", source), encoding="utf-8") as code:
        return "WORK IN PROGRESS" not in code.read()


class SilentInstall(WineSetupCase):
    def test_puts_the_signed_program_its_shortcut_and_its_entry_in_the_users_profile(self):
        self.assert_signed(SETUP)
        self.install_silently()

        self.assertEqual(sorted(os.listdir(self.install_dir)), ["install-kind", "kestrune.exe", "uninstall.exe"])
        with open(os.path.join(self.install_dir, "install-kind"), encoding="utf-8") as kind:
            self.assertEqual(kind.read().strip(), "nsis")
        self.assertEqual(digest(os.path.join(self.install_dir, "kestrune.exe")), digest(PROGRAM))
        self.assert_signed(os.path.join(self.install_dir, "kestrune.exe"))
        self.assert_signed(os.path.join(self.install_dir, "uninstall.exe"))
        self.assertTrue(os.path.isfile(self.shortcut), self.shortcut)
        with open(self.shortcut, "rb") as link:
            target = link.read().lower()
        self.assertTrue(b"programs\\kestrune\\kestrune.exe" in target or
                        "programs\\kestrune\\kestrune.exe".encode("utf-16-le") in target,
                        "the shortcut does not point at the installed program")

        values = self.reg_values(UNINSTALL_KEY)
        self.assertIsNotNone(values, "no uninstall entry")
        here = self.install_dir_windows
        self.assertEqual(values["DisplayName"], ("REG_SZ", "Kestrune"))
        self.assertEqual(values["DisplayVersion"], ("REG_SZ", VERSION))
        self.assertEqual(values["Publisher"], ("REG_SZ", "Kestrune"))
        self.assertEqual(values["DisplayIcon"], ("REG_SZ", here + r"\kestrune.exe,0"))
        self.assertEqual(values["InstallLocation"], ("REG_SZ", here))
        self.assertEqual(values["UninstallString"], ("REG_SZ", f'"{here}\\uninstall.exe"'))
        self.assertEqual(values["QuietUninstallString"], ("REG_SZ", f'"{here}\\uninstall.exe" /S'))
        self.assertEqual(values["NoModify"], ("REG_DWORD", "0x1"))
        self.assertEqual(values["NoRepair"], ("REG_DWORD", "0x1"))
        kilobytes = int(values["EstimatedSize"][1], 16)
        self.assertGreater(kilobytes, os.path.getsize(PROGRAM) // 1024 - 1)

    def test_the_installed_program_starts_from_its_shortcut_target(self):
        self.install_silently()
        self.spawn("kestrune", self.install_dir_windows + r"\kestrune.exe")
        wait_until(self.installed_program_processes, 30, "the installed program to run")
        holds_for(self.installed_program_processes, 3, "the installed program running")

    @unittest.skipUnless(facility_built("autostart.cpp") and facility_built("deep_links.cpp"),
                         "the program writes its launch-at-login and link entries once those facilities are built")
    def test_the_installed_program_writes_its_entries_pointing_at_the_installed_path(self):
        self.install_silently()
        self.spawn("kestrune", self.install_dir_windows + r"\kestrune.exe")
        program = self.install_dir_windows + r"\kestrune.exe"
        run = wait_until(lambda: next((data for _, data in (self.reg_values(RUN_KEY) or {}).values()
                                       if program.lower() in data.lower()), None),
                         30, "the launch-at-login entry")
        self.assertIn("--autostart", run)
        command = wait_until(lambda: self.reg_values(SCHEME_KEY + r"\shell\open\command"), 30, "the link handler")
        self.assertIn(program.lower(), " ".join(data for _, data in command.values()).lower())


class Update(WineSetupCase):
    def start_update(self):
        return self.spawn("driver", DRIVER, "update", self.install_dir_windows + r"\kestrune.exe")

    def test_hands_over_to_the_newer_setup_which_replaces_the_program_and_starts_it_again(self):
        self.assert_signed(NEXT_SETUP)
        self.install_silently()
        settings = self.write_settings()
        self.dev.control("POST", "/__test/feed?mode=newer")

        driver = self.start_update()
        self.assertEqual(self.wait_for_line("driver", "available"), f"available {NEXT_VERSION}")
        self.wait_for_line("driver", "handed over")
        wait_until(lambda: driver.poll() is not None, 30, "the running copy to end")
        self.assertEqual(driver.returncode, 0)

        wait_until(lambda: self.installed_version() == NEXT_VERSION, 60, f"the uninstall entry to say {NEXT_VERSION}")
        wait_until(self.installed_program_processes, 60, "the new version to start from the installed path")
        self.assertEqual(digest(os.path.join(self.install_dir, "kestrune.exe")), digest(NEXT_PROGRAM))
        self.assert_signed(os.path.join(self.install_dir, "kestrune.exe"))
        self.assertEqual(folder_snapshot(self.config_dir), settings)
        paths = [r["path"] for r in self.dev.requests() if r.get("listener") == "feed"]
        self.assertIn("/windows/latest.json", paths)
        self.assertIn(f"/packages/Kestrune-{NEXT_VERSION}-setup.exe", paths)

    def test_a_tampered_package_is_refused_before_anything_runs_and_the_copy_keeps_running(self):
        self.install_silently()
        settings = self.write_settings()
        before = digest(os.path.join(self.install_dir, "kestrune.exe"))
        self.dev.control("POST", "/__test/feed?mode=tampered")

        driver = self.start_update()
        failure = self.wait_for_line("driver", "install failed")
        self.assertIn("signature", failure.lower())
        holds_for(lambda: driver.poll() is None, 3, "the running copy")
        self.assertEqual(self.windows_processes("kestrune-setup.exe"), [])
        self.assertEqual(self.update_folders(), [], "the refused download is left behind")
        self.assertEqual(self.installed_version(), VERSION)
        self.assertEqual(digest(os.path.join(self.install_dir, "kestrune.exe")), before)
        self.assertEqual(folder_snapshot(self.config_dir), settings)


class SilentUninstall(WineSetupCase):
    def test_removes_the_program_its_shortcut_and_entries_and_keeps_the_settings(self):
        self.install_silently()
        settings = self.write_settings()
        program = f'"{self.install_dir_windows}\\kestrune.exe"'
        # The entries the program writes itself at its first start, and one of another program.
        self.reg_add(SCHEME_KEY, "URL Protocol", "")
        self.reg_add(SCHEME_KEY + r"\shell\open\command", "", program + ' "%1"')
        self.reg_add(RUN_KEY, "Kestrune", program + " --autostart")
        self.reg_add(APPROVED_KEY, "Kestrune", "020000000000000000000000", "REG_BINARY")
        self.reg_add(RUN_KEY, "Another program", r"C:\other\other.exe")

        self.assertEqual(self.wine(self.install_dir_windows + r"\uninstall.exe", "/S"), 0)
        # The uninstaller goes on from a copy of itself in the temporary folder.
        wait_until(lambda: not os.path.exists(self.install_dir), 60, "the program's folder to go")
        wait_until(lambda: self.reg_values(UNINSTALL_KEY) is None, 30, "the uninstall entry to go")
        self.assertFalse(os.path.exists(self.shortcut))
        self.assertIsNone(self.reg_values(SCHEME_KEY))
        self.assertNotIn("Kestrune", self.reg_values(RUN_KEY) or {})
        self.assertNotIn("Kestrune", self.reg_values(APPROVED_KEY) or {})
        self.assertIn("Another program", self.reg_values(RUN_KEY))
        self.assertEqual(folder_snapshot(self.config_dir), settings)


class InstallOver(WineSetupCase):
    def test_a_second_install_repairs_the_first_and_keeps_the_settings(self):
        self.install_silently()
        settings = self.write_settings()
        with open(os.path.join(self.install_dir, "kestrune.exe"), "wb") as broken:
            broken.write(b"broken")
        os.remove(self.shortcut)

        self.install_silently()
        self.assertEqual(digest(os.path.join(self.install_dir, "kestrune.exe")), digest(PROGRAM))
        self.assertTrue(os.path.isfile(self.shortcut))
        self.assertEqual(self.installed_version(), VERSION)
        self.assertEqual(folder_snapshot(self.config_dir), settings)

    def test_a_running_copy_is_asked_to_end_before_its_files_are_replaced(self):
        self.install_silently()
        settings = self.write_settings()
        running = self.spawn("driver", DRIVER, "hold")
        self.wait_for_line("driver", "running")

        self.install_silently(NEXT_SETUP)
        self.assertIn("asked to end", self.output_of("driver"))
        wait_until(lambda: running.poll() is not None, 10, "the running copy to end")
        self.assertEqual(self.installed_version(), NEXT_VERSION)
        self.assertEqual(digest(os.path.join(self.install_dir, "kestrune.exe")), digest(NEXT_PROGRAM))
        self.assertEqual(folder_snapshot(self.config_dir), settings)


if __name__ == "__main__":
    unittest.main()
