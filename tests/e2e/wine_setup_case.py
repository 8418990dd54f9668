"""The Windows setup program's end-to-end case: a fresh wine prefix per test
(its own Windows user profile and registry), an X display for the setup's
windows, and the dev service's https feed for updates.

What the tests use from the Windows build (KESTRUNE_WINDOWS_BUILD, default
build/windows): the setup program of this version, the development feed's
newer one, and update_driver.exe, which stands in for a running program
(tests/windows/update_driver.cpp)."""

import getpass
import glob
import hashlib
import os
import re
import shutil
import subprocess
import unittest

from harness import processes
from harness.devservice import DevService
from harness.display import Display
from harness.waiting import wait_until

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
WINDOWS_BUILD = os.environ.get("KESTRUNE_WINDOWS_BUILD", os.path.join(ROOT, "build", "windows"))
DEVSERVICE = os.environ.get("KESTRUNE_DEVSERVICE", os.path.join(ROOT, "build", "dev", "devservice",
                                                                 "kestrune_devservice"))
OUTPUT = os.environ.get("KESTRUNE_E2E_OUTPUT", os.path.join(WINDOWS_BUILD, "e2e-output"))
CODESIGN_CA = os.path.join(ROOT, "build", "devkeys", "codesign-ca.pem")
WINE = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else shutil.which("wine64") or "wine"

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
APPROVED_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
SCHEME_KEY = r"HKCU\Software\Classes\kestrune"


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(kestrune_desktop VERSION ([0-9.]+)", cmake.read()).group(1)


def next_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r'set\(KESTRUNE_NEXT_VERSION "([^"]+)"', cmake.read()).group(1)


VERSION = project_version()
NEXT_VERSION = next_version()
SETUP = os.path.join(WINDOWS_BUILD, f"Kestrune-{VERSION}-setup.exe")
NEXT_SETUP = os.path.join(WINDOWS_BUILD, "release-next", f"Kestrune-{NEXT_VERSION}-setup.exe")
# The signed programs each setup program carries.
PROGRAM = os.path.join(WINDOWS_BUILD, "packaging", "windows", "installer-stage", "kestrune.exe")
NEXT_PROGRAM = os.path.join(WINDOWS_BUILD, "packaging", "windows", "installer_next_unsigned-stage", "kestrune.exe")
DRIVER = os.path.join(WINDOWS_BUILD, "update_driver.exe")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def folder_snapshot(folder):
    """Every file under folder with its content's digest."""
    found = {}
    for dirpath, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(dirpath, name)
            found[os.path.relpath(path, folder)] = digest(path)
    return found


class WineSetupCase(unittest.TestCase):
    """One wine prefix, one display and one dev service per test."""

    def setUp(self):
        for needed in (SETUP, NEXT_SETUP, DRIVER, DEVSERVICE):
            if not os.path.exists(needed):
                self.fail(f"{needed} is missing: build the windows preset and the dev service first "
                          "(scripts/windows_test.sh does both)")
        test_id = self.id().split(".", 1)[-1]
        self.out = os.path.join(OUTPUT, test_id)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.prefix = os.path.join(self.out, "prefix")
        self.display = Display(self.out, self.out).start()
        self.addCleanup(self.display.stop)
        self.env = dict(os.environ)
        self.env.update({"WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
                         "DISPLAY": self.display.name})
        self.env.pop("WAYLAND_DISPLAY", None)
        self.addCleanup(self.stop_wine)
        subprocess.run([WINE, "wineboot", "--init"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, check=True, timeout=120)
        self.dev = DevService(DEVSERVICE, self.out).start(dict(os.environ))
        self.addCleanup(self.dev.stop)
        self.user = getpass.getuser()
        profile = os.path.join(self.prefix, "drive_c", "users", self.user)
        self.install_dir = os.path.join(profile, "AppData", "Local", "Programs", "Kestrune")
        self.install_dir_windows = rf"C:\users\{self.user}\AppData\Local\Programs\Kestrune"
        self.shortcut = os.path.join(profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                     "Programs", "Kestrune.lnk")
        self.config_dir = os.path.join(profile, "AppData", "Roaming", "app.kestrune.desktop")
        self.temp_dirs = [os.path.join(profile, "AppData", "Local", "Temp"), os.path.join(profile, "Temp")]

    def stop_wine(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, stderr=subprocess.DEVNULL)

    # ---- wine ----

    def wine(self, *argv, timeout=120):
        """Runs a Windows program to its end; its exit status."""
        with open(os.path.join(self.out, "wine.out"), "ab") as out:
            return subprocess.run([WINE, *argv], env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout).returncode

    def spawn(self, name, *argv):
        """Starts a Windows program; its output goes to <name>.out."""
        process = processes.spawn([WINE, *argv], env=self.env, stdout_path=os.path.join(self.out, f"{name}.out"),
                                  stderr_path=os.path.join(self.out, f"{name}.err"))
        self.addCleanup(processes.kill_tree, process)
        return process

    def output_of(self, name):
        try:
            with open(os.path.join(self.out, f"{name}.out"), encoding="utf-8", errors="replace") as out:
                return out.read().splitlines()
        except OSError:
            return []

    def wait_for_line(self, name, prefix, timeout=60):
        return wait_until(lambda: next((line for line in self.output_of(name) if line.startswith(prefix)), None),
                          timeout, f'"{prefix}" from {name}')

    def reg_values(self, key):
        """The values of a registry key as {name: (type, data)}; None when the key does not exist."""
        result = subprocess.run([WINE, "reg", "query", key], env=self.env, capture_output=True, text=True,
                                timeout=60)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.splitlines():
            match = re.match(r"^    (.*?)    (REG_[A-Z_]+)    ?(.*)$", line)
            if match:
                values[match.group(1)] = (match.group(2), match.group(3).strip())
        return values

    def reg_add(self, key, name, data, kind="REG_SZ"):
        self.assertEqual(subprocess.run([WINE, "reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"],
                                        env=self.env, capture_output=True, timeout=60).returncode, 0)

    def windows_processes(self, suffix):
        """This prefix's live Windows processes whose program path ends with suffix (any case)."""
        marker = f"WINEPREFIX={self.prefix}".encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if marker not in environ.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    program = cmdline.read().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if program.lower().endswith(suffix.lower()) and processes.is_alive(int(entry)):
                found.append(int(entry))
        return found

    def installed_program_processes(self):
        return self.windows_processes(self.install_dir_windows + r"\kestrune.exe")

    def update_folders(self):
        return [path for temp in self.temp_dirs for path in glob.glob(os.path.join(temp, "kestrune-update-*"))]

    # ---- the setup program ----

    def install_silently(self, setup=SETUP):
        self.assertEqual(self.wine(setup, "/S"), 0, f"{setup} /S failed")

    def installed_version(self):
        values = self.reg_values(UNINSTALL_KEY)
        return values.get("DisplayVersion", (None, None))[1] if values else None

    def write_settings(self):
        """Settings and a log as a user's copy has them; returns their snapshot."""
        os.makedirs(self.config_dir, exist_ok=True)
        with open(os.path.join(self.config_dir, "popover-prefs.json"), "w", encoding="utf-8") as prefs:
            prefs.write('{"shortcut":"Ctrl+Alt+K"}')
        with open(os.path.join(self.config_dir, "desktop.log"), "w", encoding="utf-8") as log:
            log.write("[1767225600] setup: started\n")
        return folder_snapshot(self.config_dir)

    def assert_signed(self, path):
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", CODESIGN_CA, "-in", path],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, f"{path} has no valid signature:\n{result.stdout}{result.stderr}")
