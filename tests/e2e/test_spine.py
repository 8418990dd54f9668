"""The program's spine as a user meets it: the two windows, the single
instance, the close button, start at login and the diagnostic log."""

import configparser
import glob
import os
import re
import unittest

from harness import KestruneTestCase, wait_until
from harness import x11
from harness.case import MAIN_TITLE, TIMER_TITLE
from harness.program import LOG_LINE
from harness.waiting import holds_for

SECOND_INSTANCE = "second instance argv: "


def desktop_entries(directory):
    """{file name: parsed [Desktop Entry] section} of the .desktop files in directory."""
    entries = {}
    for path in glob.glob(os.path.join(directory, "*.desktop")):
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        parser.read(path, encoding="utf-8")
        if parser.has_section("Desktop Entry"):
            entries[os.path.basename(path)] = dict(parser["Desktop Entry"])
    return entries


class Windows(KestruneTestCase):
    def test_main_window_shows_the_dev_start_page_and_the_timer_window_exists_hidden(self):
        main = self.start_program()
        self.wait_shown(main)
        self.assertEqual(x11.wm_state(self.env, main), "Normal")
        # Fresh profile: the configured inner size.
        _, _, width, height = x11.geometry(self.env, main)
        self.assertEqual((width, height), (1280, 800))
        # The main window's page is the development start page...
        self.dev.wait_for_request("GET /index.html from the main window", method="GET", path="/index.html",
                                  listener="pages", where=lambda r: r["host"] == "localhost:3000")
        # ...and it rendered (the start page fetches /ready once drawn).
        wait_until(lambda: self.dev.ready_times(), 30, "the start page to report that it rendered")

        # The timer window exists (its page has loaded) but is not shown. Whether
        # the hidden window already has an X window is the backend's business; if
        # it has one, that one is not mapped.
        self.dev.wait_for_request("GET /popover for the timer window", method="GET", path="/popover",
                                  listener="pages")
        self.dev.wait_for_page_event("the timer page running", kind="loaded", page="/popover")
        for timer in x11.find_windows(self.env, TIMER_TITLE):
            self.assertNotEqual(x11.map_state(self.env, timer), "IsViewable")
            self.assertNotEqual(x11.wm_state(self.env, timer), "Normal")


class SingleInstance(KestruneTestCase):
    def test_second_start_exits_0_and_wakes_the_running_instance(self):
        main = self.start_program()
        self.wait_shown(main)
        first_pid = self.program.main.pid
        before = self.program.count_log(lambda m: m.startswith(SECOND_INSTANCE))
        self.assertEqual(before, 0)

        self.assertEqual(self.program.run_to_end(timeout=30), 0)

        lines = self.program.wait_for_log("second instance argv", lambda m: m.startswith(SECOND_INSTANCE))
        # The argument list in list notation, program path first.
        self.assertEqual(lines, [SECOND_INSTANCE + '["' + self.program.binary + '"]'])
        self.assertEqual(self.program.instances(), [first_pid])
        self.assertEqual(len(x11.find_windows(self.env, MAIN_TITLE)), 1)
        self.assertFalse(any(x11.is_shown(self.env, w) for w in x11.find_windows(self.env, TIMER_TITLE)))
        holds_for(lambda: self.program.count_log(lambda m: m.startswith(SECOND_INSTANCE)) == 1, 1.0,
                  "one second-instance line")

    def test_second_start_brings_a_minimized_main_window_back(self):
        main = self.start_program()
        self.wait_shown(main)
        x11.minimize_window(self.env, main)
        self.wait_minimized(main)
        self.assertEqual(self.program.run_to_end(timeout=30), 0)
        self.wait_shown(main)

    def test_second_start_masks_sign_in_codes_in_the_log(self):
        main = self.start_program()
        self.wait_shown(main)
        secret = "c0ffee5ecret0123456789abcdef"
        link = f"kestrune://auth/callback?code={secret}&state=x"
        self.assertEqual(self.program.run_to_end(link, timeout=30), 0)
        lines = self.program.wait_for_log("second instance argv", lambda m: m.startswith(SECOND_INSTANCE))
        self.assertEqual(len(lines), 1)
        self.assertIn("kestrune://auth/callback?code=", lines[0])
        for line in self.program.log_lines():
            self.assertNotIn(secret, line)


class CloseAndMinimize(KestruneTestCase):
    def test_close_button_minimizes_the_main_window(self):
        main = self.start_program()
        self.wait_shown(main)
        self.tray_host.wait_for_item()  # a panel shows the icon: the close button only minimizes
        x11.close_window(self.env, main)
        self.wait_minimized(main)
        self.assertTrue(x11.window_exists(self.env, main))
        self.assertIsNone(self.program.main.poll(), "the program ended on the close button")
        holds_for(lambda: x11.is_minimized(self.env, main) and self.program.main.poll() is None, 1.0,
                  "the window minimized and the program running")
        self.assertFalse(any(x11.is_shown(self.env, w) for w in x11.find_windows(self.env, TIMER_TITLE)))

    def test_autostart_starts_with_the_main_window_minimized(self):
        main = self.start_program("--autostart")
        self.wait_minimized(main)
        self.assertIsNone(self.program.main.poll())
        self.dev.wait_for_request("GET /index.html", method="GET", path="/index.html", listener="pages")
        self.assertTrue(x11.is_minimized(self.env, main))


class LaunchAtLoginAndLinks(KestruneTestCase):
    def autostart_dir(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], "autostart")

    def test_first_start_registers_launch_at_login_once(self):
        main = self.start_program()
        self.wait_shown(main)
        marker = self.wait_for_file(self.program.config_file(".autostart-registered"))
        with open(marker, "rb") as f:
            self.assertEqual(f.read(), b"1")
        entries = wait_until(lambda: desktop_entries(self.autostart_dir()), 10, "an autostart entry")
        self.assertEqual(len(entries), 1)
        (name, entry), = entries.items()
        self.assertEqual(entry.get("Type"), "Application")
        self.assertIn("--autostart", entry.get("Exec", "").split())

        # The user removes the entry; later starts leave it removed.
        os.remove(os.path.join(self.autostart_dir(), name))
        self.program.stop()
        self.wait_for_window_gone(main)
        seen = self.dev.last_request_seq()
        main = self.start_program()
        self.wait_shown(main)
        self.dev.wait_for_request("the restarted program's page", method="GET", path="/index.html", since=seen)
        holds_for(lambda: not desktop_entries(self.autostart_dir()), 2.0, "the autostart entry staying removed")

    def test_first_start_registers_the_kestrune_link_scheme(self):
        main = self.start_program()
        self.wait_shown(main)
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")

        def handler():
            for entry in desktop_entries(applications).values():
                if "x-scheme-handler/kestrune" in entry.get("MimeType", "").split(";"):
                    return entry
            return None

        entry = wait_until(handler, 15, "a desktop entry handling kestrune: links")
        self.assertIn("%u", entry.get("Exec", "").lower())

    def wait_for_window_gone(self, window):
        wait_until(lambda: not x11.window_exists(self.env, window), 20, "the old main window to go")


class DiagnosticLog(KestruneTestCase):
    def test_log_lines_are_well_formed(self):
        main = self.start_program()
        self.wait_shown(main)
        self.assertEqual(self.program.run_to_end("--autostart", timeout=30), 0)
        self.program.wait_for_log("second instance argv", lambda m: m.startswith(SECOND_INSTANCE))
        with open(self.program.log_path, "rb") as log:
            data = log.read()
        self.assertTrue(data.endswith(b"\n"), "the log does not end with a line feed")
        self.assertNotIn(b"\r", data)
        lines = data.decode("utf-8").split("\n")[:-1]
        self.assertGreater(len(lines), 0)
        for line in lines:
            self.assertRegex(line, LOG_LINE)
            seconds = int(re.match(r"^\[(\d+)\]", line).group(1))
            self.assertGreater(seconds, 1_600_000_000)
        # A second start with "--autostart" only wakes the running instance.
        self.wait_shown(main)


if __name__ == "__main__":
    unittest.main()
