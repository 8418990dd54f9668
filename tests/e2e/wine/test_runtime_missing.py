"""Where the WebView2 Runtime is missing, as under wine (it has none): each
window shows, in the system's own controls, that Kestrune needs the Microsoft
Edge WebView2 Runtime to show its pages, with a button that opens
Microsoft's download page in the browser; the log says it once; the tray
icon still works.

The controls are read as a user sees them: window_texts.exe, a Windows
program of the tests, lists each window's child controls with their texts,
visibility and place on the screen; the button is clicked with the pointer
there. The browser is a stand-in (record_open.exe) registered in the test's
prefix for http and https, which records the URL it is given.

Wine has no runtime, so the loader finds none. Two stand-ins of the tests'
own, in a folder that WEBVIEW2_BROWSER_EXECUTABLE_FOLDER points the loader
at, stand for a runtime that is there but fails: one that cannot make an
environment (its creation fails at once), one that never answers (the
answer comes after the shell's 30 s).

Only a real Windows with the runtime shows the pages themselves (see the
README's Windows section)."""

import os
import shutil
import subprocess
import time
import unittest

from harness import x11
from harness.waiting import wait_until
from harness.wine import MAIN_TITLE, TIMER_TITLE, WINE, exe_path
from wine.test_tray import WineTrayCase

NO_RUNTIME = "web: the WebView2 Runtime is not available ("
SENTENCE = "Kestrune needs the Microsoft Edge WebView2 Runtime to show its pages."
BUTTON = "Get the WebView2 Runtime"
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"


def tool(name):
    return os.path.join(os.path.dirname(exe_path()), name)


class RuntimeAnswerCase(WineTrayCase):
    def controls(self, title):
        """The controls inside the window titled `title`: (class, visible, (l, t, r, b), text) each."""
        result = subprocess.run([WINE, tool("window_texts.exe"), title], env=self.env, capture_output=True,
                                timeout=60, check=False)
        found = []
        for line in result.stdout.decode("utf-8", errors="replace").splitlines():
            parts = line.rstrip("\r").split("\t")
            if len(parts) == 4:
                left, top, right, bottom = (int(v) for v in parts[2].split())
                text = parts[3].replace("\\r", "\r").replace("\\n", "\n").replace("\\t", "\t")
                found.append((parts[0], parts[1] == "1", (left, top, right, bottom), text))
        return found

    def notice(self, title, visible=True):
        """The window's sentence and button once both are there (and shown, when `visible`)."""

        def there():
            controls = self.controls(title)
            sentence = [c for c in controls if c[0].lower() == "static" and c[3].startswith(SENTENCE)]
            button = [c for c in controls if c[0].lower() == "button" and c[3] == BUTTON]
            if len(sentence) != 1 or len(button) != 1:
                return None
            if visible and not (sentence[0][1] and button[0][1]):
                return None
            return sentence[0], button[0]

        return wait_until(there, 30, f"the missing-runtime answer in the window {title!r}", interval=0.5)


class RuntimeMissing(RuntimeAnswerCase):

    def test_each_window_says_the_runtime_is_needed_and_the_log_says_it_once(self):
        main = self.start_program()
        self.wait_shown(main)
        sentence, _ = self.notice(MAIN_TITLE)
        self.assertIn("quit Kestrune from its tray icon and start it again", sentence[3])
        self.screenshot("main-window")
        # The timer window, hidden, has its answer too; shown from the tray
        # icon (which works as ever), the user sees it.
        self.notice(TIMER_TITLE, visible=False)
        x, y = self.wait_for_drawn_icon()
        self.click(x, y)
        self.wait_shown(self.wait_for_window(TIMER_TITLE))
        self.notice(TIMER_TITLE)
        # One line for the whole program, with wine's reason.
        lines = self.program.wait_for_log("the runtime's absence", lambda m: m.startswith(NO_RUNTIME))
        self.assertRegex(lines[0], r"^web: the WebView2 Runtime is not available \(.+, 0x[0-9A-F]{8}\)$")
        self.assertEqual(self.program.count_log(lambda m: m.startswith(NO_RUNTIME)), 1)

    def register_stand_in_browser(self):
        folder = os.path.join(self.prefix, "drive_c", "stand-in")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(tool("record_open.exe"), folder)
        command = '"C:\\stand-in\\record_open.exe" "%1"'
        for scheme in ("http", "https"):
            for root in ("HKCU\\Software\\Classes", "HKLM\\Software\\Classes"):
                subprocess.run([WINE, "reg", "add", f"{root}\\{scheme}\\shell\\open\\command", "/ve", "/d", command,
                                "/f"], env=self.env, capture_output=True, timeout=60, check=True)
        return os.path.join(folder, "opened.txt")

    def test_the_button_opens_microsofts_download_page_in_the_browser(self):
        opened = self.register_stand_in_browser()
        main = self.start_program()
        self.wait_shown(main)
        _, button = self.notice(MAIN_TITLE)
        left, top, right, bottom = button[2]
        self.assertFalse(os.path.exists(opened))
        self.click((left + right) // 2, (top + bottom) // 2)
        self.wait_for_file(opened)

        def recorded():
            with open(opened, encoding="utf-8") as file:
                return file.read().splitlines()

        wait_until(lambda: recorded() == [f'"{DOWNLOAD_PAGE}"'] or recorded() == [DOWNLOAD_PAGE], 20,
                   "the stand-in browser to record Microsoft's page")
        self.assertEqual(self.program.count_log(r"download page"), 0)
        self.assertIsNone(self.program.main.poll())


class BrokenRuntime(RuntimeAnswerCase):
    def use_stand_in_runtime(self, kind):
        """A runtime folder in the prefix, of the stand-in `kind` ("silent" or "refusing")."""
        built = os.path.join(os.path.dirname(exe_path()), "stand-in-runtime")
        folder = os.path.join(self.prefix, "drive_c", "runtime", kind)
        os.makedirs(os.path.join(folder, "EBWebView", "x64"))
        shutil.copy(os.path.join(built, "msedgewebview2.exe"), folder)
        shutil.copy(os.path.join(built, f"{kind}_runtime.dll"),
                    os.path.join(folder, "EBWebView", "x64", "EmbeddedBrowserWebView.dll"))
        self.env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = f"C:\\runtime\\{kind}"

    def test_a_runtime_that_cannot_make_an_environment_gets_the_same_answer(self):
        self.use_stand_in_runtime("refusing")
        main = self.start_program()
        self.wait_shown(main)
        self.notice(MAIN_TITLE)
        self.notice(TIMER_TITLE, visible=False)
        lines = self.program.wait_for_log("the runtime's failure", lambda m: m.startswith(NO_RUNTIME))
        # The loader finds no entry point in the stand-in's DLL.
        self.assertTrue(lines[0].endswith(", 0x8007007F)"), lines[0])
        self.assertEqual(self.program.count_log(lambda m: m.startswith(NO_RUNTIME)), 1)

    def test_a_runtime_that_never_answers_gets_the_same_answer_after_30_s(self):
        self.use_stand_in_runtime("silent")
        main = self.start_program()
        self.wait_shown(main)
        started = time.monotonic()
        lines = self.program.wait_for_log("the runtime's silence", lambda m: m.startswith(NO_RUNTIME), timeout=60)
        self.assertGreater(time.monotonic() - started, 20)
        self.assertEqual(lines[0], NO_RUNTIME + "the runtime did not answer within 30 s)")
        self.notice(MAIN_TITLE)
        self.notice(TIMER_TITLE, visible=False)
        self.assertEqual(self.program.count_log(lambda m: m.startswith(NO_RUNTIME)), 1)
        # Until then, and after, the program went on: a second start is handed over.
        self.assertEqual(self.program.run_to_end(timeout=30), 0)
        self.program.wait_for_log("the second start", "^second instance argv: ")


if __name__ == "__main__":
    unittest.main()
