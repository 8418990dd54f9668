"""The command line as a user meets it in a terminal: --help and --version
answer without a display, a session bus or a running instance to hand off
to; no display is one clear sentence and exit status 1; everything else
starts the program, or reaches the running one.

KESTRUNE_BIN picks the program (the installed one in the install test)."""

import os
import subprocess
import tempfile
import unittest

from harness import KestruneTestCase
from harness.case import program_path
from harness.waiting import holds_for

SECOND_INSTANCE = "second instance argv: "
BUILDING_FAILED = "error while building Kestrune"


def bare_environment(home):
    """A terminal without a graphical session: no display, no session bus."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "HOME": home,
           "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "data"),
           "XDG_RUNTIME_DIR": home, "NO_AT_BRIDGE": "1",
           "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-bus")}
    return env


class WithoutASession(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="kestrune-cli-")
        self.env = bare_environment(self.home)

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.home], check=False)

    def run_program(self, *args, env=None):
        return subprocess.run([program_path(), *args], env=env or self.env, capture_output=True, timeout=30,
                              stdin=subprocess.DEVNULL)

    def test_help_and_version_print_and_exit_0(self):
        for args in (["--help"], ["-h"], ["--autostart", "--frobnicate", "--help"]):
            with self.subTest(args=args):
                done = self.run_program(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, b"")
                text = done.stdout.decode()
                self.assertTrue(text.startswith("Usage: kestrune "), text)
                for option in ("--autostart", "--show-timer", "--help", "--version"):
                    self.assertIn(option, text)
        done = self.run_program("--version")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertRegex(done.stdout.decode(), r"^kestrune \(Kestrune Desktop\) \d+\.\d+\.\d+\n$")
        # Nothing was written: no log, no launch at login.
        self.assertFalse(os.path.exists(os.path.join(self.home, "config")))

    def test_no_display_is_one_sentence_and_exit_1(self):
        unreachable = dict(self.env, DISPLAY=":4097")
        for env, shown in ((self.env, "DISPLAY is not set"), (unreachable, "DISPLAY=:4097")):
            with self.subTest(display=env.get("DISPLAY")):
                done = self.run_program(env=env)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stdout, b"")
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(BUILDING_FAILED + ": "), lines[0])
                self.assertIn(shown, lines[0])
                self.assertTrue(lines[0].endswith("."), lines[0])


class BesideARunningInstance(KestruneTestCase):
    def test_help_is_no_second_start_and_an_unknown_argument_is(self):
        main = self.start_program()
        self.wait_shown(main)
        for args in (["--help"], ["--version"]):
            done = subprocess.run([program_path(), *args], env=self.env, capture_output=True, timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(done.stdout)
        holds_for(lambda: self.program.count_log(lambda m: m.startswith(SECOND_INSTANCE)) == 0, 1.5,
                  "no second-start line for --help and --version")

        self.assertEqual(self.program.run_to_end("--frobnicate", timeout=30), 0)
        lines = self.program.wait_for_log("second instance argv", lambda m: m.startswith(SECOND_INSTANCE))
        self.assertEqual(lines, [SECOND_INSTANCE + '["' + self.program.binary + '", "--frobnicate"]'])
        self.assertIsNone(self.program.main.poll())


if __name__ == "__main__":
    unittest.main()
