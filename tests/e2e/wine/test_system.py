"""The Windows program's place in the user's system under wine: the
launch-at-login entry and the kestrune scheme's handler in the user's
registry (written at the first start; the launch entry never again), the
first-run marker, links at the first start, from a second start and through
the registered handler, and a wake-up told to the program's message window.

Only a real Windows shows the entries in Task Manager's startup list and the
Settings app, the program really started at login, and the sleep, wake,
lock and unlock the system itself reports: wine neither lists start-up
entries nor sleeps, so the probe tells the message window what Windows
would."""

import os
import subprocess
import unittest

from harness.waiting import wait_until
from harness.wine import WINE, WineTestCase, exe_path

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
APPROVED_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
SCHEME_KEY = r"HKCU\Software\Classes\kestrune"
VALUE_NAME = "Kestrune"
ENABLED = "020000000000000000000000"
DISABLED = "030000001122334455667788"
MARKER = ".autostart-registered"
RECEIVED = "deep-link received: "
RESUMED = "power: resumed from sleep; pages and tray try now"
PBT_APMSUSPEND, PBT_APMRESUMESUSPEND, PBT_APMRESUMEAUTOMATIC = 4, 7, 18


def session_probe_path():
    return os.path.join(os.path.dirname(exe_path()), "session_probe.exe")


class SystemTestCase(WineTestCase):
    def setUp(self):
        super().setUp()
        result = subprocess.run([WINE, "winepath.exe", "-w", exe_path()], env=self.env, capture_output=True,
                                timeout=60, check=True)
        # The program as Windows names it (Z:\…\kestrune.exe).
        self.windows_exe = result.stdout.decode("utf-8", errors="replace").strip()
        self.assertTrue(self.windows_exe.lower().endswith("kestrune.exe"), self.windows_exe)

    def value(self, key, name):
        """(type, data) of one registry value, or None when it is absent; name None for the default value."""
        status, output = self.program.reg_query(key, name) if name is not None else self._query_default(key)
        if status != 0:
            return None
        shown = name if name is not None else "(Default)"
        for line in output.splitlines():
            parts = line.strip().split("    ")
            if len(parts) >= 2 and parts[0].lower() == shown.lower():
                return parts[1], parts[2] if len(parts) > 2 else ""
        return None

    def _query_default(self, key):
        argv = [WINE, "reg", "query", key, "/ve"]
        result = subprocess.run(argv, env=self.env, capture_output=True, timeout=60, check=False)
        return result.returncode, result.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")

    def reg(self, *args):
        result = subprocess.run([WINE, "reg", *args, "/f"], env=self.env, capture_output=True, timeout=60,
                                check=False)
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", errors="replace"))

    def wait_for_value(self, key, name, expected, what):
        wait_until(lambda: self.value(key, name) == expected, 30, what)

    def stop_program(self):
        self.program.stop()
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=60, check=False)

    def scheme_command(self):
        return ("REG_SZ", f'"{self.windows_exe}" "%1"')


class LaunchAtLoginAndScheme(SystemTestCase):
    def test_the_first_start_registers_both_and_later_starts_leave_launch_at_login_as_the_user_set_it(self):
        self.start_program()
        marker = self.wait_for_file(os.path.join(self.program.config_dir, MARKER))
        with open(marker, encoding="utf-8") as file:
            self.assertEqual(file.read(), "1")
        self.assertEqual(self.value(RUN_KEY, VALUE_NAME), ("REG_SZ", f'"{self.windows_exe}" --autostart'))
        self.assertEqual(self.value(APPROVED_KEY, VALUE_NAME), ("REG_BINARY", ENABLED))
        # The scheme's handler, written once the windows are up.
        self.wait_for_value(SCHEME_KEY + r"\shell\open\command", None, self.scheme_command(), "the scheme's handler")
        self.assertEqual(self.value(SCHEME_KEY, None), ("REG_SZ", "URL:Kestrune"))
        self.assertEqual(self.value(SCHEME_KEY, "URL Protocol"), ("REG_SZ", ""))
        self.assertEqual(self.value(SCHEME_KEY + r"\DefaultIcon", None), ("REG_SZ", f'"{self.windows_exe}",0'))

        # The user turns launch at login off and removes the entry; another program takes the scheme.
        self.stop_program()
        self.reg("add", APPROVED_KEY, "/v", VALUE_NAME, "/t", "REG_BINARY", "/d", DISABLED)
        self.reg("delete", RUN_KEY, "/v", VALUE_NAME)
        self.reg("add", SCHEME_KEY + r"\shell\open\command", "/ve", "/d", r'"C:\Other\other.exe" "%1"')

        self.start_program()
        # The scheme comes back to this program; the launch entry stays as the user left it.
        self.wait_for_value(SCHEME_KEY + r"\shell\open\command", None, self.scheme_command(),
                            "the scheme's handler, written again")
        self.assertIsNone(self.value(RUN_KEY, VALUE_NAME))
        self.assertEqual(self.value(APPROVED_KEY, VALUE_NAME), ("REG_BINARY", DISABLED))
        self.assertTrue(os.path.exists(marker))


class DeepLinks(SystemTestCase):
    # The log masks a link's code ("code=…"): the links differ in their paths.
    def test_a_link_at_the_first_start_and_one_from_a_second_start_reach_the_sign_in(self):
        self.start_program("kestrune://auth/first?code=a1B2")
        self.program.wait_for_log("the start's link", lambda m: m == RECEIVED + "kestrune://auth/first?code=\u2026",
                                  timeout=30)
        self.program.wait_for_log("the start's code", lambda m: m == "accepted code (len 4) \u2192 main")

        before = len(self.program.log_lines())
        self.assertEqual(self.program.run_to_end("kestrune://auth/second?code=c3D4", timeout=30), 0)
        self.program.wait_for_log("the second start's link",
                                  lambda m: m == RECEIVED + "kestrune://auth/second?code=\u2026", after=before)
        self.program.wait_for_log("the second start's code", lambda m: m == "accepted code (len 4) \u2192 main",
                                  after=before)
        self.assertEqual(len(self.program.instances()), 1)

    def test_a_link_opened_by_the_system_starts_the_registered_command_which_hands_it_over(self):
        self.start_program()
        command = SCHEME_KEY + r"\shell\open\command"
        self.wait_for_value(command, None, self.scheme_command(), "the scheme's handler")
        # Windows reads the user's classes (HKCU\Software\Classes) into HKEY_CLASSES_ROOT; wine 8 reads only the
        # machine's. The handler as the program wrote it is copied there, value for value, for wine's shell to run.
        machine = r"HKLM\Software\Classes\kestrune"
        self.reg("add", machine, "/ve", "/d", self.value(SCHEME_KEY, None)[1])
        self.reg("add", machine, "/v", "URL Protocol", "/d", self.value(SCHEME_KEY, "URL Protocol")[1])
        self.reg("add", machine + r"\shell\open\command", "/ve", "/d", self.value(command, None)[1])

        before = len(self.program.log_lines())
        # As a browser hands a link on: the shell finds the scheme's command and starts it with the link.
        result = subprocess.run([WINE, "start", "kestrune://auth/opened?code=e5F6"], env=self.env,
                                capture_output=True, timeout=60, check=False)
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", errors="replace"))
        self.program.wait_for_log("the opened link", lambda m: m == RECEIVED + "kestrune://auth/opened?code=\u2026",
                                  after=before, timeout=30)
        wait_until(lambda: len(self.program.instances()) == 1, 20, "the handler's start to end")


class WakeUp(SystemTestCase):
    def probe(self, event):
        result = subprocess.run([WINE, session_probe_path(), "power", str(event)], env=self.env, capture_output=True,
                                timeout=60, check=False)
        return result.stdout.decode("utf-8", errors="replace").strip()

    def test_a_wake_up_makes_pages_and_tray_try_now_once_per_wake(self):
        self.start_program()
        self.wait_for_file(os.path.join(self.program.config_dir, MARKER))
        wait_until(lambda: self.probe(PBT_APMSUSPEND) == "sent", 20, "the message window to take the suspend")
        self.assertEqual(self.probe(PBT_APMRESUMEAUTOMATIC), "sent")
        self.program.wait_for_log("the wake-up", lambda m: m == RESUMED)
        # The same wake told again when the user touches the machine: no second report.
        self.assertEqual(self.probe(PBT_APMRESUMESUSPEND), "sent")
        self.assertEqual(self.probe(PBT_APMSUSPEND), "sent")
        self.assertEqual(self.probe(PBT_APMRESUMESUSPEND), "sent")
        self.program.wait_for_log("the second wake-up", lambda m: m == RESUMED, count=2)
        self.assertEqual(self.program.count_log(lambda m: m == RESUMED), 2)


if __name__ == "__main__":
    unittest.main()
