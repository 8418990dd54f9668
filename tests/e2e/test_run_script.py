"""`make run` as a newcomer runs it, in a terminal of its own (a pseudo-terminal):
with no display and no session bus, a HOME that already holds a user's files
and default browser, and this build's program and dev service (KESTRUNE_BIN,
KESTRUNE_DEVSERVICE: scripts/run.sh then builds nothing). The run leaves HOME
byte for byte as it was, sign-in still goes through the user's own browser, and
Ctrl+C in the terminal stops the program, the dev service and every helper,
without a bus error."""

import fcntl
import hashlib
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import termios
import threading
import unittest
import urllib.parse

from harness import system_browser, x11
from harness.case import MAIN_TITLE, devservice_path, output_root, program_path
from harness.devservice import API_PORT, MAIN_PAGE_PATH, PAGES_PORT, DevService, port_is_free
from harness.waiting import GiveUp, wait_until

SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
IDENTIFIER = "app.kestrune.desktop"
ENTRY = IDENTIFIER + ".desktop"


def tree_digest(root):
    """Every entry under root: path, type, mode and content (or link target)."""
    entries = []
    for directory, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(directory, name)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                content = os.readlink(path).encode()
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as file:
                    content = file.read()
            else:
                content = b""
            entries.append((os.path.relpath(path, root), stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode),
                            hashlib.sha256(content).hexdigest()))
    return entries


class Terminal:
    """A command on a pseudo-terminal that is its controlling terminal, as in a shell."""

    def __init__(self, argv, env, cwd, transcript_path):
        self.master, slave = os.openpty()
        self.process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                        start_new_session=True,
                                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.transcript_path = transcript_path
        self._text = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        with open(self.transcript_path, "wb") as transcript:
            while True:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                transcript.write(chunk)
                transcript.flush()
                with self._lock:
                    self._text.append(chunk.decode("utf-8", "replace"))

    def text(self):
        with self._lock:
            return "".join(self._text).replace("\r\n", "\n")

    def wait_for(self, pattern, timeout, what):
        def seen():
            found = re.search(pattern, self.text(), re.MULTILINE)
            if not found and self.process.poll() is not None:
                raise GiveUp(f"`make run` ended ({self.process.returncode}) before {what}:\n{self.text()[-3000:]}")
            return found
        return wait_until(seen, timeout, what)

    def finish_reading(self):
        """After the command ended: what is left of its output."""
        self._reader.join(timeout=10)

    def press_ctrl_c(self):
        os.write(self.master, b"\x03")

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        os.close(self.master)
        self._reader.join(timeout=5)


def processes_with(variable, value):
    """Our processes whose environment has variable=value."""
    wanted = f"{variable}={value}".encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if wanted in environ.read().split(b"\0"):
                    with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                        found.append((int(pid), cmdline.read().replace(b"\0", b" ").decode(errors="replace")))
        except OSError:
            continue
    return found


class MakeRun(unittest.TestCase):
    def setUp(self):
        for path in (program_path(), devservice_path()):
            if not os.access(path, os.X_OK):
                self.fail(f"not built: {path}")
        self.out_dir = os.path.join(output_root(), re.sub(r"[^A-Za-z0-9_.-]", "_", self.id()))
        shutil.rmtree(self.out_dir, ignore_errors=True)
        os.makedirs(self.out_dir)
        self.tmp = tempfile.mkdtemp(prefix="kestrune-run-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.home = os.path.join(self.tmp, "home")
        self.run_dir = os.path.join(self.out_dir, "run")
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)

        # A user's profile: some settings and data, and a default browser of their own.
        user = {"XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                "XDG_DATA_HOME": os.path.join(self.home, ".local", "share")}
        for path, text in ((".config/editor/settings.ini", "[main]\ntheme=dark\n"),
                           (".config/mimeapps.list", "[Added Associations]\ntext/plain=editor.desktop;\n"),
                           (".local/share/notes/today.txt", "buy milk\n"), (".cache/old/file", "x")):
            os.makedirs(os.path.dirname(os.path.join(self.home, path)), exist_ok=True)
            with open(os.path.join(self.home, path), "w", encoding="utf-8") as file:
                file.write(text)
        self.browser_dir = os.path.join(self.out_dir, "system-browser")
        system_browser.install(user, self.browser_dir)

        self.env = {key: os.environ[key] for key in ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
                    if key in os.environ}
        self.env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
        self.env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "TERM": "xterm",
            "GDK_BACKEND": "x11",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "KESTRUNE_BIN": program_path(),
            "KESTRUNE_DEVSERVICE": devservice_path(),
            "KESTRUNE_RUN_DIR": self.run_dir,
            "KESTRUNE_DEVSERVICE_ARGS": "--test-driver",
            "PYTHONDONTWRITEBYTECODE": "1",
        })
        self.dev = DevService(devservice_path(), self.out_dir)
        self.before = tree_digest(self.home)
        self.terminal = None

    def tearDown(self):
        if self.terminal is not None:
            self.terminal.close()
        for pid, _ in processes_with("KESTRUNE_RUN_DIR", self.run_dir):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def start_make_run(self, *args):
        for port in (PAGES_PORT, API_PORT):
            wait_until(lambda: port_is_free("127.0.0.1", port), 10, f"port {port} to be free")
        argv = ["make", "--no-print-directory", "-C", SOURCE_ROOT, "run"]
        if args:
            # Options for scripts/run.sh go through the script itself, as the README says.
            argv = [os.path.join(SOURCE_ROOT, "scripts", "run.sh"), *args]
        self.terminal = Terminal(argv, self.env, SOURCE_ROOT, os.path.join(self.out_dir, "terminal.txt"))
        display = self.terminal.wait_for(r"private Xvfb display (:\d+)", 60, "the private display")[1]
        env = dict(self.env, DISPLAY=display)

        def main_window():
            if self.terminal.process.poll() is not None:
                raise GiveUp(f"`make run` ended early:\n{self.terminal.text()[-3000:]}")
            return x11.find_windows(env, MAIN_TITLE)
        wait_until(main_window, 120, "the main window")
        self.dev.wait_for_page_event("the start page loaded", timeout=60, kind="loaded", page=MAIN_PAGE_PATH)

    def sign_in_through_the_browser(self):
        """The user signs in through the identity provider: the program hands it to the user's browser."""
        self.dev.act(MAIN_PAGE_PATH, {"type": "navigate", "url": "http://localhost:3000/login"}, host="localhost")
        self.dev.wait_for_page_event("the sign-in page loaded", kind="loaded", page="/login")
        # The sign-in page names the password the dev service takes.
        self.assertEqual(self.dev.act("/login", {"type": "text", "target": "password-hint"}).get("value"), "dev")
        seen = self.dev.last_page_event_seq()
        self.assertTrue(self.dev.act("/login", {"type": "click", "target": "provider-sign-in"})["ok"])
        visit = wait_until(lambda: system_browser.visits(self.browser_dir), 30, "the user's browser's visit")[0]
        last = visit["steps"][-1]
        self.assertNotIn("error", last, visit["steps"])
        self.assertEqual((urllib.parse.urlsplit(last["url"]).hostname, last["status"]), ("127.0.0.1", 200), last)
        event = self.dev.wait_for_page_event("the callback page signed in", timeout=30, since=seen,
                                             kind="callback", page="/auth/callback")
        self.assertTrue(event["ok"], event)
        with open(os.path.join(self.browser_dir, "environment.jsonl"), encoding="utf-8") as records:
            return [json.loads(line) for line in records if line.strip()][0]

    def stop_with_ctrl_c(self):
        self.terminal.press_ctrl_c()
        try:
            status = self.terminal.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.fail(f"Ctrl+C did not end `make run`:\n{self.terminal.text()[-3000:]}")
        self.terminal.finish_reading()
        text = self.terminal.text()
        # The program quit cleanly; make reports no error and ends by the
        # SIGINT it got from the terminal too (status 130 in a shell).
        self.assertIn(status, (0, 130, -signal.SIGINT), text[-3000:])
        self.assertIn("run.sh: stopped by Ctrl+C: kestrune ended with status 0", text)
        for bad in ("Failed to launch bus", "Bus killed", "make: ***"):
            self.assertNotIn(bad, text)
        # The program, its web processes, the dev service, Xvfb and the bus are gone.
        wait_until(lambda: not processes_with("KESTRUNE_RUN_DIR", self.run_dir), 20,
                   "every process of the session to end")
        self.assertTrue(port_is_free("127.0.0.1", API_PORT) and port_is_free("127.0.0.1", PAGES_PORT))
        return text

    def test_a_session_leaves_the_users_profile_as_it_was_and_ctrl_c_ends_it(self):
        self.start_make_run()
        profile = os.path.join(self.run_dir, "profile")
        # The program made its registrations, in its own profile.
        autostart = os.path.join(profile, "config", "autostart", ENTRY)
        wait_until(lambda: os.path.exists(autostart), 30, "the launch-at-login entry in the run's profile")
        wait_until(lambda: os.path.exists(os.path.join(profile, "data", "applications", ENTRY)), 30,
                   "the scheme handler in the run's profile")
        with open(os.path.join(profile, "config", "mimeapps.list"), encoding="utf-8") as mime:
            self.assertIn("x-scheme-handler/kestrune=" + ENTRY, mime.read())

        # The user's default browser (their own mimeapps.list and desktop entry)
        # was found, and started with the user's profile, not the run's.
        browser_env = self.sign_in_through_the_browser()
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            self.assertNotIn(name, browser_env)  # the user had none set
        self.assertFalse([name for name in browser_env if name.startswith("KESTRUNE_USER_")], browser_env)
        wait_until(lambda: os.path.exists(os.path.join(profile, "config", IDENTIFIER, "desktop.log")), 20,
                   "the program's log in the run's profile")

        # The settings page says in words what the program's "alwaysOnTopApplies" means.
        self.dev.act("/auth/callback", {"type": "navigate", "url": "http://localhost:3000/settings"})
        self.dev.wait_for_page_event("the settings page loaded", kind="loaded", page="/settings")
        wait_until(lambda: self.dev.act("/settings", {"type": "text", "target": "pref-on-top-applies"}).get("value")
                   == "(this desktop honours it)", 20, "the settings page's always-on-top note")

        text = self.stop_with_ctrl_c()
        self.assertEqual(tree_digest(self.home), self.before, "HOME changed during `make run`")

        # The dev service's requests went to its log, which the terminal names; the program's output stayed.
        log = os.path.join(self.run_dir, "devservice.log")
        self.assertIn(log, text)
        with open(log, encoding="utf-8") as requests:
            self.assertRegex(requests.read(), r"(?m)^devservice: pages GET /index.html -> 200$")
        self.assertNotRegex(text, r"(?m)^devservice: \S+ (GET|POST) ")

    def test_real_profile_registers_in_the_users_profile(self):
        self.start_make_run("--real-profile")
        autostart = os.path.join(self.home, ".config", "autostart", ENTRY)
        wait_until(lambda: os.path.exists(autostart), 30, "the launch-at-login entry in the user's profile")
        self.stop_with_ctrl_c()
        self.assertFalse(os.path.exists(os.path.join(self.run_dir, "profile")))


if __name__ == "__main__":
    unittest.main()
