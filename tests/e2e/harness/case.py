"""The test case base: one fresh world per test (display, window manager,
D-Bus session, temporary home, dev service) and a clean teardown that keeps
logs, and a screenshot when the test failed, in the test's output directory."""

import os
import re
import shutil
import tempfile
import unittest

from . import x11
from .bus import SessionBus
from .devservice import DevService
from .display import Display
from .program import Program
from .tray import Watcher
from .waiting import GiveUp, wait_until
from .window_waits import WindowWaits

_HERE = os.path.dirname(os.path.abspath(__file__))
_SOURCE_ROOT = os.path.normpath(os.path.join(_HERE, "..", "..", ".."))

MAIN_TITLE = "Kestrune — Time Tracking & Invoicing"
TIMER_TITLE = "Kestrune Timer"

# Variables passed through to the program from the test's own environment.
_PASS_THROUGH = ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "G_DEBUG", "G_MESSAGES_DEBUG",
                 "WEBKIT_DEBUG", "JSC_useJIT")


def program_path():
    return os.environ.get("KESTRUNE_BIN") or os.path.join(_SOURCE_ROOT, "build", "dev", "kestrune")


def devservice_path():
    return os.environ.get("KESTRUNE_DEVSERVICE") or os.path.join(_SOURCE_ROOT, "build", "dev", "devservice",
                                                                 "kestrune_devservice")


def output_root():
    return os.environ.get("KESTRUNE_E2E_OUTPUT") or os.path.join(_SOURCE_ROOT, "build", "e2e-output")


class KestruneTestCase(WindowWaits, unittest.TestCase):
    """Each test gets its own X display (with openbox), D-Bus session bus,
    HOME and XDG directories and dev service; `start_program` starts kestrune."""

    # Time-outs (seconds) for the program's first window; WebKit's first start is slow on a loaded machine.
    START_TIMEOUT = 45.0
    # A panel's StatusNotifierWatcher on the bus, as on most desktops; False
    # leaves the bus without one (the tray then falls back to XEmbed).
    TRAY_HOST = True

    def setUp(self):
        for path, what in ((program_path(), "kestrune (set KESTRUNE_BIN)"),
                           (devservice_path(), "kestrune_devservice (set KESTRUNE_DEVSERVICE)")):
            if not os.access(path, os.X_OK):
                self.fail(f"{what} is not built: {path}")
        safe_id = re.sub(r"[^A-Za-z0-9_.-]", "_", self.id())
        self.out_dir = os.path.join(output_root(), safe_id)
        shutil.rmtree(self.out_dir, ignore_errors=True)
        os.makedirs(self.out_dir)
        self.tmp = tempfile.mkdtemp(prefix="kestrune-e2e-")
        self.addCleanup(self._tear_down_world)

        dirs = {name: os.path.join(self.tmp, name) for name in ("home", "config", "data", "cache", "runtime")}
        for path in dirs.values():
            os.makedirs(path, mode=0o700)
        base = {key: os.environ[key] for key in _PASS_THROUGH if key in os.environ}
        base.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
        base.update({
            "HOME": dirs["home"],
            "XDG_CONFIG_HOME": dirs["config"],
            "XDG_DATA_HOME": dirs["data"],
            "XDG_CACHE_HOME": dirs["cache"],
            "XDG_RUNTIME_DIR": dirs["runtime"],
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "NO_PROXY": "localhost,127.0.0.1,127.0.0.2",
            "no_proxy": "localhost,127.0.0.1,127.0.0.2",
        })

        # Each part is kept before it starts, so that teardown ends it even when starting fails.
        self.display = Display(self.tmp, self.out_dir)
        self.display.start()
        base["DISPLAY"] = self.display.name
        self.display.start_window_manager(base)
        self.bus = SessionBus(self.out_dir)
        self.bus.start(base)
        base["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.env = base
        self.tray_host = None
        if self.TRAY_HOST:
            self.tray_host = Watcher(self.out_dir)
            self.tray_host.start(base)
        self.dev = DevService(devservice_path(), self.out_dir)
        self.dev.start(base)
        self.program = Program(program_path(), self.env, self.out_dir)

    # ---- helpers for tests ----

    def start_program(self, *args):
        """Starts kestrune and waits until its main window exists; returns the window id."""
        self.program.start(*args)
        return self.wait_for_window(MAIN_TITLE, timeout=self.START_TIMEOUT)

    def wait_for_window(self, title, timeout=30.0):
        def exists():
            main = self.program.main
            if main is not None and main.poll() is not None:
                raise GiveUp(f"kestrune ended with {main.returncode} before a window titled {title!r} appeared")
            found = x11.find_windows(self.env, title)
            if len(found) > 1:
                raise AssertionError(f"{len(found)} windows are titled {title!r}")
            return found[0] if found else None

        return wait_until(exists, timeout, f"a window titled {title!r}")

    # ---- teardown ----

    def _tear_down_world(self):
        try:
            self._stop_program_keeping_its_files()
        finally:
            for part in ("dev", "tray_host", "bus", "display"):
                thing = getattr(self, part, None)
                if thing is not None:
                    thing.stop()
            shutil.rmtree(self.tmp, ignore_errors=True)
