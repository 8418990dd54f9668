"""The Windows program under wine, as a Windows user's desktop would run it:
a wine prefix of the test's own (copied from one template made once per
build), its own X display with openbox and an XEmbed tray (trayer), the dev
service, and kestrune.exe started under wine.

Wine 8 maps each top-level window to an X window with the window's title, and
docks notification-area icons into the XEmbed tray when one runs on the
display; `wine reg query` reads the prefix's registry. Tests check what wine
can show; what only a real Windows can show is said beside each test."""

import fcntl
import os
import re
import shutil
import subprocess
import unittest

from . import processes, x11
from .devservice import DevService
from .display import Display
from .program import IDENTIFIER, Program
from .waiting import GiveUp, wait_until
from .window_waits import WindowWaits

_HERE = os.path.dirname(os.path.abspath(__file__))
_SOURCE_ROOT = os.path.normpath(os.path.join(_HERE, "..", "..", ".."))

MAIN_TITLE = "Kestrune — Time Tracking & Invoicing"
TIMER_TITLE = "Kestrune Timer"

WINE = "/usr/lib/wine/wine64"
# No mono or gecko installers, no menu entries in the test's home.
DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"


def exe_path():
    return os.environ.get("KESTRUNE_EXE") or os.path.join(_SOURCE_ROOT, "build", "windows", "kestrune.exe")


def devservice_path():
    return os.environ.get("KESTRUNE_DEVSERVICE") or os.path.join(_SOURCE_ROOT, "build", "dev", "devservice",
                                                                 "kestrune_devservice")


def wine_root():
    """Where the template prefix and the tests' prefixes live (beside the program)."""
    return os.environ.get("KESTRUNE_WINE_E2E_DIR") or os.path.join(os.path.dirname(exe_path()), "wine-e2e")


def output_root():
    return os.environ.get("KESTRUNE_E2E_OUTPUT") or os.path.join(os.path.dirname(exe_path()), "e2e-output")


def _wine_env(prefix):
    env = {key: os.environ[key] for key in ("PATH",) if key in os.environ}
    env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": DLL_OVERRIDES, "LANG": "C.UTF-8",
                "HOME": os.environ.get("HOME", "/root"), "USER": os.environ.get("USER", "root")})
    return env


def template_prefix():
    """The template prefix, made once (wineboot, about 10 s) and shared by
    every test, which copies it. Tests that start together wait on a lock."""
    root = wine_root()
    os.makedirs(root, exist_ok=True)
    template = os.path.join(root, "template")
    ready = os.path.join(root, "template.ready")
    with open(os.path.join(root, "template.lock"), "w", encoding="ascii") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(ready):
            shutil.rmtree(template, ignore_errors=True)
            env = _wine_env(template)
            env.pop("DISPLAY", None)
            subprocess.run([WINE, "wineboot.exe", "--init"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300, check=False)
            subprocess.run(["wineserver", "-w"], env=env, timeout=120, check=False)
            if not os.path.exists(os.path.join(template, "system.reg")):
                raise RuntimeError(f"wineboot made no prefix in {template}")
            with open(ready, "w", encoding="ascii") as mark:
                mark.write("made by wineboot --init\n")
    return template


def copy_prefix(template, target):
    """A prefix of the test's own: hard links to the template's files (wine
    never writes its system files in place), real copies of the registry
    files, which the wine server rewrites."""
    shutil.rmtree(target, ignore_errors=True)
    if subprocess.run(["cp", "-al", template, target], capture_output=True, check=False).returncode != 0:
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(template, target, symlinks=True)
    for name in os.listdir(target):
        if name.endswith(".reg"):
            path = os.path.join(target, name)
            with open(path, "rb") as linked:
                data = linked.read()
            os.unlink(path)
            with open(path, "wb") as copy:
                copy.write(data)
    return target


def windows_user_dir(prefix):
    """The prefix's folder of the user wine runs as (drive_c/users/<name>)."""
    users = os.path.join(prefix, "drive_c", "users")
    names = [n for n in os.listdir(users) if n != "Public" and os.path.isdir(os.path.join(users, n))]
    if len(names) != 1:
        raise RuntimeError(f"expected one user in {users}, found {names}")
    return os.path.join(users, names[0])


def prefix_processes(prefix, program):
    """Pids of the live processes of a wine prefix whose command line names
    `program` (a file name, in any case)."""
    marker = ("WINEPREFIX=" + prefix).encode()
    wanted = program.lower().encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                if wanted not in cmdline.read().lower():
                    continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if marker not in environ.read().split(b"\0"):
                    continue
        except OSError:
            continue
        if processes.is_alive(int(entry)):
            found.append(int(entry))
    return found


class WineProgram(Program):
    """kestrune.exe under wine; its log and configuration are in the prefix's
    roaming application data, under the identifier."""

    def __init__(self, exe, env, log_dir):  # pylint: disable=super-init-not-called
        self.binary = exe
        self.env = env
        self.log_dir = log_dir
        self.processes = []
        self.main = None
        self.command_prefix = [WINE]
        self.roaming = os.path.join(windows_user_dir(env["WINEPREFIX"]), "AppData", "Roaming")
        self.config_dir = os.path.join(self.roaming, IDENTIFIER)
        self.log_path = os.path.join(self.config_dir, "desktop.log")

    def instances(self):
        """Pids of the running kestrune.exe processes of this test's prefix."""
        return prefix_processes(self.env["WINEPREFIX"], "kestrune.exe")

    def reg_query(self, key, value=None):
        """`wine reg query` of a key (or one value of it); (exit status, output)."""
        argv = [WINE, "reg", "query", key] + (["/v", value] if value is not None else [])
        result = subprocess.run(argv, env=self.env, capture_output=True, timeout=60, check=False)
        return result.returncode, result.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")


class WineTestCase(WindowWaits, unittest.TestCase):
    """Each test: a copied wine prefix, an X display with openbox and trayer,
    the dev service; `start_program` starts kestrune.exe under wine."""

    START_TIMEOUT = 60.0
    # An XEmbed tray on the display, as a Windows taskbar's notification area stands in for.
    TRAYER = True

    def setUp(self):
        for path, what in ((exe_path(), "kestrune.exe (set KESTRUNE_EXE)"),
                           (devservice_path(), "kestrune_devservice (set KESTRUNE_DEVSERVICE)")):
            if not os.path.exists(path):
                self.fail(f"{what} is not built: {path}")
        if not os.access(WINE, os.X_OK):
            self.fail(f"wine is missing ({WINE}): run scripts/setup.sh")
        safe_id = re.sub(r"[^A-Za-z0-9_.-]", "_", self.id())
        self.out_dir = os.path.join(output_root(), safe_id)
        shutil.rmtree(self.out_dir, ignore_errors=True)
        os.makedirs(self.out_dir)
        self.prefix = os.path.join(wine_root(), "prefixes", f"{safe_id}-{os.getpid()}")
        self.addCleanup(self._tear_down_world)
        copy_prefix(template_prefix(), self.prefix)

        base = _wine_env(self.prefix)
        base.update({"NO_PROXY": "localhost,127.0.0.1,127.0.0.2", "no_proxy": "localhost,127.0.0.1,127.0.0.2"})
        self.display = Display(self.out_dir, self.out_dir)
        self.display.start()
        base["DISPLAY"] = self.display.name
        self.display.start_window_manager(base)
        self.env = base
        self.trayer = None
        if self.TRAYER:
            self.start_trayer()
        self.dev = DevService(devservice_path(), self.out_dir)
        self.dev.start(base)
        self.program = WineProgram(exe_path(), self.env, self.out_dir)

    # ---- helpers for tests ----

    def start_trayer(self):
        """Starts trayer, an XEmbed tray, at the top right; returns its panel window."""
        if shutil.which("trayer") is None:
            self.fail("trayer is missing: run scripts/setup.sh")
        self.trayer = processes.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                       "--width", "120", "--height", "44", "--SetDockType", "true"],
                                      env=self.env, stdout_path=os.path.join(self.out_dir, "trayer.out"),
                                      stderr_path=os.path.join(self.out_dir, "trayer.err"))
        self.trayer_panel = self.wait_for_window("panel")
        return self.trayer_panel

    def start_program(self, *args):
        """Starts kestrune.exe and waits until its main window exists; returns the window id."""
        self.program.start(*args)
        return self.wait_for_window(MAIN_TITLE, timeout=self.START_TIMEOUT)

    def wait_for_window(self, title, timeout=30.0):
        def exists():
            main = self.program.main if getattr(self, "program", None) is not None else None
            if main is not None and main.poll() is not None:
                raise GiveUp(f"kestrune.exe ended with {main.returncode} before a window titled {title!r} appeared")
            found = x11.find_windows(self.env, title)
            if len(found) > 1:
                raise AssertionError(f"{len(found)} windows are titled {title!r}")
            return found[0] if found else None

        return wait_until(exists, timeout, f"a window titled {title!r}")

    # ---- teardown ----

    def _tear_down_world(self):
        try:
            self._stop_program_keeping_its_files()
            # The prefix's wine server and every process it still runs.
            subprocess.run(["wineserver", "-k"], env=_wine_env(self.prefix), capture_output=True, timeout=30,
                           check=False)
        finally:
            processes.kill_tree(getattr(self, "trayer", None))
            for part in ("dev", "display"):
                thing = getattr(self, part, None)
                if thing is not None:
                    thing.stop()
            shutil.rmtree(self.prefix, ignore_errors=True)
