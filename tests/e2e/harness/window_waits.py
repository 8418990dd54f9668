"""What the GTK program's test case and the Windows program's under wine share:
waiting on the program's X windows, screenshots into the test's output
directory, whether the test has failed, and keeping the program's
configuration files beside its logs. A mixin: the case gives `env`,
`out_dir`, `display` and `program`."""

import os
import shutil

from . import x11
from .waiting import wait_until


class WindowWaits:
    def shown_windows(self, title):
        """The windows titled `title` that are shown (a hidden GTK window may have no X window at all)."""
        return [w for w in x11.find_windows(self.env, title) if x11.is_shown(self.env, w)]

    def wait_shown(self, window, timeout=20.0):
        wait_until(lambda: x11.is_shown(self.env, window), timeout, f"window {hex(window)} to be shown")

    def wait_hidden(self, window, timeout=20.0):
        wait_until(lambda: x11.window_exists(self.env, window) and x11.map_state(self.env, window) != "IsViewable",
                   timeout, f"window {hex(window)} to be hidden (and still exist)")

    def wait_minimized(self, window, timeout=20.0):
        wait_until(lambda: x11.is_minimized(self.env, window), timeout, f"window {hex(window)} to be minimized")

    def wait_for_file(self, path, timeout=20.0):
        wait_until(lambda: os.path.exists(path), timeout, f"the file {path}")
        return path

    def screenshot(self, name):
        """Saves a screenshot into the test's output directory; returns its path."""
        path = os.path.join(self.out_dir, name + ".png")
        return path if self.display.screenshot(path, self.env) else None

    def _failed(self):
        """Whether setUp or the test failed so far (errors reach the result as they happen)."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return True
        return any(test is self for test, _ in list(result.failures) + list(result.errors))

    def _stop_program_keeping_its_files(self):
        """A failure's screenshot, then the program stopped and its configuration files
        copied into the output directory as config-<name>."""
        if self._failed() and getattr(self, "display", None) is not None:
            self.screenshot("failure-screenshot")
        program = getattr(self, "program", None)
        if program is None:
            return
        program.stop()
        for name in os.listdir(program.config_dir) if os.path.isdir(program.config_dir) else []:
            source = os.path.join(program.config_dir, name)
            if os.path.isfile(source):
                shutil.copy(source, os.path.join(self.out_dir, "config-" + name.lstrip(".")))
