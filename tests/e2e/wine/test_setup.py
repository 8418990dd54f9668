"""The setup program under wine, as a Windows user meets it: a silent install
into the user's profile and the installed program's first start; an update
from the tray ("Check for updates…", the question, "Install now") handed
over to the newer setup program from the dev service's feed, which replaces
the program and starts it again; a tampered package refused before anything
runs; a silent uninstall that keeps the settings; installs over an install
and over the running program.

The setup programs are the windows build's: Kestrune-<version>-setup.exe and
the development feed's newer one in release-next/, both carrying the signed
programs staged beside them. Wine draws a task dialog's texts inside its one
X window, so what a dialog says is checked in the log line that goes with it.
What only a real Windows can show: SmartScreen's verdict on the downloaded
setup program, a signature the system trusts (the development authority is
trusted by nothing), and an administrator's machine-wide install (this setup
program installs for the user and never asks for one)."""

import hashlib
import os
import re
import subprocess
import unittest

from harness import processes, x11
from harness.waiting import holds_for, wait_until
from harness.wine import MAIN_TITLE, WINE, WineProgram, exe_path, prefix_processes, windows_user_dir
from wine.test_tray import WineTrayCase

_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
BUILD = os.path.dirname(exe_path())
CODESIGN_CA = os.path.join(_ROOT, "build", "devkeys", "codesign-ca.pem")
UPDATE_TITLE = "Update Kestrune"
FAILED_TITLE = "Update failed"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
APPROVED_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
SCHEME_KEY = r"HKCU\Software\Classes\kestrune"


def _cmake_value(pattern):
    with open(os.path.join(_ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(pattern, cmake.read()).group(1)


VERSION = _cmake_value(r"project\(kestrune_desktop VERSION ([0-9.]+)")
NEXT_VERSION = _cmake_value(r'set\(KESTRUNE_NEXT_VERSION "([^"]+)"')
SETUP = os.path.join(BUILD, f"Kestrune-{VERSION}-setup.exe")
NEXT_SETUP = os.path.join(BUILD, "release-next", f"Kestrune-{NEXT_VERSION}-setup.exe")
PROGRAM = os.path.join(BUILD, "packaging", "windows", "installer-stage", "kestrune.exe")
NEXT_PROGRAM = os.path.join(BUILD, "packaging", "windows", "installer_next_setup-stage", "kestrune.exe")


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


class SetupCase(WineTrayCase):
    """A wine prefix with nothing installed yet; the program under test is the installed one."""

    def setUp(self):
        super().setUp()
        for path in (SETUP, NEXT_SETUP, PROGRAM, NEXT_PROGRAM):
            if not os.path.exists(path):
                self.fail(f"{path} is not built (cmake --build --preset windows)")
        profile = windows_user_dir(self.prefix)
        user = os.path.basename(profile)
        self.install_dir = os.path.join(profile, "AppData", "Local", "Programs", "Kestrune")
        self.installed = rf"C:\users\{user}\AppData\Local\Programs\Kestrune"
        self.shortcut = os.path.join(profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                                     "Kestrune.lnk")
        self.temp_dirs = [os.path.join(profile, "AppData", "Local", "Temp"), os.path.join(profile, "Temp")]
        self.program = WineProgram(self.installed + r"\kestrune.exe", self.env, self.out_dir)

    # ---- the setup program ----

    def run_setup(self, setup=SETUP, *switches, timeout=120):
        with open(os.path.join(self.out_dir, "setup.out"), "ab") as out:
            return subprocess.run([WINE, setup, *switches], env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout, check=False).returncode

    def install_silently(self, setup=SETUP):
        self.assertEqual(self.run_setup(setup, "/S"), 0, f"{os.path.basename(setup)} /S failed")

    def reg_values(self, key):
        """A registry key's values as {name: (type, data)}; None when the key does not exist."""
        status, output = self.program.reg_query(key)
        if status != 0:
            return None
        values = {}
        for line in output.splitlines():
            match = re.match(r"^    (.*?)    (REG_[A-Z_]+)    ?(.*)$", line)
            if match:
                values[match.group(1)] = (match.group(2), match.group(3).strip())
        return values

    def reg_add(self, key, name, data, kind="REG_SZ"):
        result = subprocess.run([WINE, "reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"], env=self.env,
                                capture_output=True, timeout=60, check=False)
        self.assertEqual(result.returncode, 0, result.stdout)

    def installed_version(self):
        values = self.reg_values(UNINSTALL_KEY) or {}
        return values.get("DisplayVersion", (None, None))[1]

    def installed_digest(self):
        return digest(os.path.join(self.install_dir, "kestrune.exe"))

    def assert_signed(self, path):
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", CODESIGN_CA, "-in", path], capture_output=True,
                                text=True, timeout=60, check=False)
        self.assertEqual(result.returncode, 0, f"{path} has no valid signature:\n{result.stdout}{result.stderr}")

    def setup_processes(self):
        """This prefix's running setup programs (a downloaded one is Kestrune-setup.exe)."""
        return prefix_processes(self.prefix, "setup.exe")

    def update_folders(self):
        return [os.path.join(temp, name) for temp in self.temp_dirs if os.path.isdir(temp)
                for name in os.listdir(temp) if name.startswith("kestrune-update-")]

    # ---- the user's settings ----

    def write_settings(self):
        """Settings as a user's copy has them; returns them."""
        os.makedirs(self.program.config_dir, exist_ok=True)
        settings = {"popover-prefs.json": '{"alwaysOnTop":false,"shortcut":"ALT+CTRL+K"}', "zoom.json": '{"main":1.1}'}
        for name, content in settings.items():
            with open(self.program.config_file(name), "w", encoding="utf-8") as file:
                file.write(content)
        return settings

    def assert_settings_kept(self, settings):
        for name, content in settings.items():
            with open(self.program.config_file(name), encoding="utf-8") as file:
                self.assertEqual(file.read(), content, name)

    # ---- the tray ----

    def check_for_updates_from_the_tray(self):
        """Chooses "Check for updates…" in the tray menu; returns the dialog it raises."""
        x, y = self.wait_for_drawn_icon()
        self.click(x, y, button=3)
        wait_until(self.menu_window, 15, "the tray menu to open")
        # From the bottom: Quit Kestrune, Open Kestrune, Check for updates… (separators are skipped).
        x11.press_keys(self.env, "Up", "Up", "Up", "Return")
        dialog = self.wait_for_window(UPDATE_TITLE, timeout=30)
        self.wait_shown(dialog)
        return dialog

    def start_installed_program_after_its_first_check(self):
        """Starts the installed program and waits for its start's own quiet check (the feed has nothing)."""
        main = self.start_program()
        self.wait_shown(main)
        self.program.wait_for_log("the start's update check", lambda m: m == "updater: already current", timeout=40)
        return main


class SilentInstall(SetupCase):
    def test_puts_the_signed_program_its_shortcut_and_its_entry_in_the_users_profile(self):
        self.assert_signed(SETUP)
        self.install_silently()

        beside = [name for name in ("LICENSE.txt", "WebView2Loader.dll") if os.path.exists(os.path.join(BUILD, name))]
        self.assertEqual(sorted(os.listdir(self.install_dir)),
                         sorted(["install-kind", "kestrune.exe", "uninstall.exe", *beside]))
        for name in beside:
            self.assertEqual(digest(os.path.join(self.install_dir, name)), digest(os.path.join(BUILD, name)), name)
        with open(os.path.join(self.install_dir, "install-kind"), encoding="utf-8") as kind:
            self.assertEqual(kind.read().strip(), "nsis")
        self.assertEqual(self.installed_digest(), digest(PROGRAM))
        self.assert_signed(os.path.join(self.install_dir, "kestrune.exe"))
        self.assert_signed(os.path.join(self.install_dir, "uninstall.exe"))
        with open(self.shortcut, "rb") as link:
            target = link.read().lower()
        self.assertTrue(b"programs\\kestrune\\kestrune.exe" in target or
                        "programs\\kestrune\\kestrune.exe".encode("utf-16-le") in target,
                        "the shortcut does not point at the installed program")

        values = self.reg_values(UNINSTALL_KEY)
        self.assertIsNotNone(values, "no uninstall entry")
        here = self.installed
        self.assertEqual(values["DisplayName"], ("REG_SZ", "Kestrune"))
        self.assertEqual(values["DisplayVersion"], ("REG_SZ", VERSION))
        self.assertEqual(values["Publisher"], ("REG_SZ", "Kestrune"))
        self.assertEqual(values["DisplayIcon"], ("REG_SZ", here + r"\kestrune.exe,0"))
        self.assertEqual(values["InstallLocation"], ("REG_SZ", here))
        self.assertEqual(values["UninstallString"], ("REG_SZ", f'"{here}\\uninstall.exe"'))
        self.assertEqual(values["QuietUninstallString"], ("REG_SZ", f'"{here}\\uninstall.exe" /S'))
        self.assertEqual(values["NoModify"], ("REG_DWORD", "0x1"))
        self.assertEqual(values["NoRepair"], ("REG_DWORD", "0x1"))
        self.assertGreaterEqual(int(values["EstimatedSize"][1], 16), os.path.getsize(PROGRAM) // 1024)

    def test_the_installed_program_starts_writes_its_entries_at_the_installed_path_and_shows_its_icon(self):
        self.install_silently()
        self.start_program()
        self.wait_for_drawn_icon()
        program = (self.installed + r"\kestrune.exe").lower()
        run = wait_until(lambda: (self.reg_values(RUN_KEY) or {}).get("Kestrune"), 30, "the launch-at-login entry")
        self.assertEqual(run[1].lower(), f'"{program}" --autostart')
        command = wait_until(lambda: self.reg_values(SCHEME_KEY + r"\shell\open\command"), 30, "the link handler")
        self.assertIn(f'"{program}" "%1"', [data.lower() for _, data in command.values()])
        # Installed, it can update itself: its start's check reached the feed.
        self.program.wait_for_log("the start's update check", lambda m: m == "updater: already current", timeout=40)


class InteractiveInstall(SetupCase):
    def press_in(self, window, key="Return"):
        x11.activate_window(self.env, window)
        wait_until(lambda: x11.active_window(self.env) == window, 10, "the setup's window to be active")
        x11.press_keys(self.env, key)

    def titled(self, title):
        """The shown windows with that title (the uninstaller's pages end theirs with a space)."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title)], env=self.env,
                               capture_output=True, text=True, timeout=10, check=False).stdout.split()
        return [int(w) for w in found if (x11.window_title(self.env, int(w)) or "").strip() == title]

    def next_window(self, title, after=None):
        """The shown window with that title that is not `after` (which must be gone first)."""
        if after is not None:
            wait_until(lambda: after not in self.titled(title), 30, f"the last {title!r} window to close")
        window = wait_until(lambda: next(iter(self.titled(title)), None), 30, f"a window titled {title!r}")
        self.wait_shown(window)
        return window

    def spawn_windows_program(self, name, *argv):
        process = processes.spawn([WINE, *argv], env=self.env, stdout_path=os.path.join(self.out_dir, f"{name}.out"),
                                  stderr_path=os.path.join(self.out_dir, f"{name}.err"))
        self.addCleanup(processes.kill_tree, process)
        return process

    def test_the_pages_install_and_start_the_program_and_the_uninstaller_ends_it_and_keeps_the_settings(self):
        settings = self.write_settings()
        setup = self.spawn_windows_program("setup", SETUP)
        window = self.next_window(f"Kestrune {VERSION} Setup")
        self.screenshot("setup-welcome")
        self.press_in(window)  # Install
        wait_until(lambda: self.installed_version() == VERSION, 60, "the install")
        self.screenshot("setup-finish")
        self.press_in(window)  # Finish, with "Start Kestrune" ticked
        wait_until(lambda: setup.poll() is not None, 30, "the setup program to end")
        self.assertEqual(setup.returncode, 0)
        wait_until(self.program.instances, 30, "the program started from the finish page")
        self.wait_for_drawn_icon()

        self.spawn_windows_program("uninstall", self.installed + r"\uninstall.exe")
        # The running program first: the uninstaller asks, then asks it to end.
        question = self.next_window("Uninstall Kestrune")
        self.screenshot("uninstall-running-program")
        self.press_in(question)  # OK
        wait_until(lambda: not self.program.instances(), 30, "the running program to end")
        confirm = self.next_window("Uninstall Kestrune", after=question)
        self.press_in(confirm)  # Uninstall
        wait_until(lambda: not os.path.exists(self.install_dir), 60, "the program's folder to go")
        self.screenshot("uninstall-finish")
        self.press_in(confirm)  # Finish
        wait_until(lambda: not self.titled("Uninstall Kestrune"), 30, "the uninstaller to close")
        self.assertIsNone(self.reg_values(UNINSTALL_KEY))
        self.assert_settings_kept(settings)


class Update(SetupCase):
    def test_from_the_tray_hands_over_to_the_newer_setup_which_replaces_the_program_and_starts_it(self):
        self.assert_signed(NEXT_SETUP)
        self.install_silently()
        settings = self.write_settings()
        self.start_installed_program_after_its_first_check()
        first = self.program.main
        self.dev.control("POST", "/__test/feed?mode=newer")

        dialog = self.check_for_updates_from_the_tray()
        self.program.wait_for_log("the update found", lambda m: m == f"updater: {NEXT_VERSION} available")
        self.screenshot("update-question")
        # "Install now" is the default button.
        x11.activate_window(self.env, dialog)
        x11.press_keys(self.env, "Return")
        self.assertEqual(self.program.wait_for_exit(timeout=60), 0)
        self.assertIn("updater: the setup program runs; Kestrune ends for it", self.program.log_messages())
        self.assertEqual(len(self.update_folders()), 1, "the setup program's own folder in the temporary folder")

        wait_until(lambda: self.installed_version() == NEXT_VERSION, 60, f"the uninstall entry to say {NEXT_VERSION}")
        # Started again by the setup program, not by the test: its window comes back.
        wait_until(lambda: x11.find_windows(self.env, MAIN_TITLE), 60, "the new version's main window")
        wait_until(lambda: [p for p in self.program.instances() if p != first.pid], 30,
                   "the new version to run from the installed path")
        self.assertEqual(self.installed_digest(), digest(NEXT_PROGRAM))
        self.assert_signed(os.path.join(self.install_dir, "kestrune.exe"))
        self.assert_settings_kept(settings)
        paths = [r["path"] for r in self.dev.requests() if r.get("listener") == "feed"]
        self.assertIn("/windows/latest.json", paths)
        # The new version's first check takes away the folder the setup program ran from.
        wait_until(lambda: not self.update_folders(), 40, "the downloaded setup program's folder to go")
        self.assertIn(f"/packages/Kestrune-{NEXT_VERSION}-setup.exe", paths)

    def test_a_tampered_package_is_refused_before_anything_runs_and_the_program_keeps_running(self):
        self.install_silently()
        settings = self.write_settings()
        before = self.installed_digest()
        self.start_installed_program_after_its_first_check()
        self.dev.control("POST", "/__test/feed?mode=tampered")

        dialog = self.check_for_updates_from_the_tray()
        x11.activate_window(self.env, dialog)
        x11.press_keys(self.env, "Return")
        failure = self.program.wait_for_log("the refusal", lambda m: m.startswith("updater: install failed ("),
                                            timeout=60)[-1]
        self.assertIn("signature", failure.lower())
        warning = self.wait_for_window(FAILED_TITLE, timeout=30)
        self.wait_shown(warning)
        self.screenshot("update-failed")
        holds_for(lambda: self.program.main.poll() is None, 3, "the program running")
        self.assertEqual(self.setup_processes(), [])
        self.assertEqual(self.update_folders(), [], "the refused download is left behind")
        self.assertEqual(self.installed_version(), VERSION)
        self.assertEqual(self.installed_digest(), before)
        self.assert_settings_kept(settings)


class SilentUninstall(SetupCase):
    def test_removes_the_program_its_shortcut_and_entries_and_keeps_the_settings(self):
        self.install_silently()
        settings = self.write_settings()
        # The program's own entries, written at its first start; and another program's.
        self.start_program()
        wait_until(lambda: "Kestrune" in (self.reg_values(RUN_KEY) or {}), 30, "the launch-at-login entry")
        wait_until(lambda: self.reg_values(SCHEME_KEY) is not None, 30, "the link handler")
        self.program.stop()
        self.reg_add(APPROVED_KEY, "Kestrune", "020000000000000000000000", "REG_BINARY")
        self.reg_add(RUN_KEY, "Another program", r"C:\other\other.exe")

        with open(os.path.join(self.out_dir, "uninstall.out"), "ab") as out:
            status = subprocess.run([WINE, self.installed + r"\uninstall.exe", "/S"], env=self.env, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=120, check=False).returncode
        self.assertEqual(status, 0)
        # The uninstaller goes on from a copy of itself in the temporary folder.
        wait_until(lambda: not os.path.exists(self.install_dir), 60, "the program's folder to go")
        wait_until(lambda: self.reg_values(UNINSTALL_KEY) is None, 30, "the uninstall entry to go")
        self.assertFalse(os.path.exists(self.shortcut))
        self.assertIsNone(self.reg_values(SCHEME_KEY))
        self.assertNotIn("Kestrune", self.reg_values(RUN_KEY) or {})
        self.assertNotIn("Kestrune", self.reg_values(APPROVED_KEY) or {})
        self.assertIn("Another program", self.reg_values(RUN_KEY))
        self.assert_settings_kept(settings)
        self.assertTrue(os.path.exists(self.program.log_path))


class InstallOver(SetupCase):
    def test_a_second_install_repairs_the_first_and_keeps_the_settings(self):
        self.install_silently()
        settings = self.write_settings()
        with open(os.path.join(self.install_dir, "kestrune.exe"), "wb") as broken:
            broken.write(b"broken")
        os.remove(self.shortcut)

        self.install_silently()
        self.assertEqual(self.installed_digest(), digest(PROGRAM))
        self.assertTrue(os.path.isfile(self.shortcut))
        self.assertEqual(self.installed_version(), VERSION)
        self.assert_settings_kept(settings)

    def test_the_running_program_is_asked_to_end_before_its_files_are_replaced(self):
        self.install_silently()
        settings = self.write_settings()
        self.start_installed_program_after_its_first_check()

        self.install_silently(NEXT_SETUP)
        self.assertEqual(self.program.wait_for_exit(timeout=10), 0)
        self.assertIn("updater: the setup program asked Kestrune to end", self.program.log_messages())
        self.assertEqual(self.installed_version(), NEXT_VERSION)
        self.assertEqual(self.installed_digest(), digest(NEXT_PROGRAM))
        self.assert_settings_kept(settings)


if __name__ == "__main__":
    unittest.main()
