"""The windows' web processes: the main window and the timer window share one
web process, both pages come back when it ends, and the main page is drawn
before the timer page starts to load."""

import os
import signal
import unittest

from harness import KestruneTestCase, wait_until
from harness.case import TIMER_TITLE
from harness.devservice import MAIN_PAGE_PATH, TIMER_PAGE_PATH
from harness.processes import descendants, is_alive

# /proc/<pid>/comm holds the first 15 bytes of the name.
WEB_PROCESS_NAME = "WebKitWebProces"


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as comm:
            return comm.read().strip()
    except OSError:
        return ""


class WebProcessTestCase(KestruneTestCase):
    def web_processes(self):
        return [pid for pid in descendants(self.program.main.pid)
                if process_name(pid) == WEB_PROCESS_NAME and is_alive(pid)]

    def wait_for_both_pages(self, since=0):
        self.dev.wait_for_page_event("the start page loaded", timeout=45, since=since, kind="loaded",
                                     page=MAIN_PAGE_PATH, host="localhost")
        self.dev.wait_for_page_event("the timer page loaded", timeout=45, since=since, kind="loaded",
                                     page=TIMER_PAGE_PATH)

    def request(self, path, since=0):
        """The first GET of path on the pages listener, as soon as it arrives."""
        return self.dev.wait_for_request(f"GET {path}", timeout=45, since=since, method="GET", path=path,
                                         listener="pages", answered=False)


class SharedWebProcess(WebProcessTestCase):
    def test_both_windows_run_in_one_web_process(self):
        self.start_program()
        self.wait_for_both_pages()
        # Both pages are running: one web process serves them.
        self.assertEqual(len(self.web_processes()), 1, [process_name(p) for p in descendants(self.program.main.pid)])

    def test_both_pages_load_again_when_the_web_process_ends(self):
        self.start_program()
        self.wait_for_both_pages()
        (web_process,) = self.web_processes()
        seen = self.dev.last_page_event_seq()

        os.kill(web_process, signal.SIGKILL)

        self.wait_for_both_pages(since=seen)
        self.assertIsNone(self.program.main.poll(), "the program ended with its web process")
        # WebKit relates a view to another's web process only when it first
        # starts one: after the crash each page may run in a process of its own.
        replacement = wait_until(lambda: self.web_processes() or None, 20, "a new web process")
        self.assertNotIn(web_process, replacement)


class MainPageFirst(WebProcessTestCase):
    def test_the_timer_page_loads_once_the_main_page_has_loaded(self):
        self.start_program()
        self.wait_for_both_pages()
        # The main page's last script (deferred) is asked for before its load
        # ends; the timer page only after that.
        start_script = self.request("/assets/start.js")
        timer_page = self.request(TIMER_PAGE_PATH)
        self.assertGreater(timer_page["seq"], start_script["seq"])

    def test_a_main_page_that_does_not_load_holds_the_timer_page_back_five_seconds_at_most(self):
        self.dev.set_mode(pages="slow", delay_ms=60000)
        self.start_program()
        main_page = self.request(MAIN_PAGE_PATH)
        timer_page = self.request(TIMER_PAGE_PATH)
        waited = float(timer_page["monotonic"]) - float(main_page["monotonic"])
        self.assertGreaterEqual(waited, 4.0)
        self.dev.set_mode(pages="normal")
        self.wait_for_both_pages()

    def test_a_timer_window_shown_early_loads_its_page_at_once(self):
        self.dev.set_mode(pages="slow", delay_ms=60000)
        self.start_program("--show-timer")
        self.wait_for_window(TIMER_TITLE)
        main_page = self.request(MAIN_PAGE_PATH)
        timer_page = self.request(TIMER_PAGE_PATH)
        # Well before the five seconds a hidden window's page waits at most.
        waited = float(timer_page["monotonic"]) - float(main_page["monotonic"])
        self.assertLess(waited, 3.0)
        self.dev.set_mode(pages="normal")
        self.wait_for_both_pages()


if __name__ == "__main__":
    unittest.main()
