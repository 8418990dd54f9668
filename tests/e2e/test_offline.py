"""Windows whose page cannot load: the program's own offline page (a
screenshot of it is kept), the retries by themselves, a
proxy's 503, and the moments that make them come at once: the "Try again"
button, the machine waking up (a stand-in logind on a private system bus) and
the network coming back (a veth pair and a default route added in the test's
private network namespace). Each recovery ends with the session reaching the
tray and the tray polling.

Timings (service reachable → main page loaded) are printed, not asserted."""

import os
import subprocess
import sys
import time
import unittest

from harness import KestruneTestCase, wait_until
from harness import x11
from harness.case import MAIN_TITLE
from harness.devservice import MAIN_PAGE_PATH
from harness.system_bus import Logind, SystemBus
from harness.waiting import holds_for

MAIN_URL = "http://localhost:3000/index.html"
SESSION_ACCEPTED = "tray: session accepted for user "
RUNNING_PATH = "/api/v1/time-entries/timer/running"
COULD_NOT_LOAD_MAIN = "page: main could not load " + MAIN_URL + " ("
REFUSED = "Could not connect to localhost: Connection refused"
UNAVAILABLE = "The service answered 503 Service Unavailable"


def report_timing(what, seconds):
    sys.stderr.write(f"\n[timing] {what}: {seconds:.1f} s\n")


class OfflineTestCase(KestruneTestCase):
    def main_page_requests(self, since=0):
        return [r for r in self.dev.requests(since)
                if r["path"] == MAIN_PAGE_PATH and r["listener"] == "pages" and r["status"] != 0]

    def wait_main_page_requests(self, count, timeout):
        return wait_until(lambda: (lambda found: found if len(found) >= count else None)(self.main_page_requests()),
                          timeout, f"{count} requests for the main page")

    def could_not_load_lines(self, label="main"):
        return [m for m in self.program.log_messages() if m.startswith(f"page: {label} could not load ")]

    def sign_in_and_push_session(self):
        """Puts a session into the start page's storage; the page hands it to the shell."""
        session = self.dev.sign_in("ada@kestrune.test")
        self.dev.start_timer(session, "Acme")
        result = self.dev.act(MAIN_PAGE_PATH, {"type": "storage-set", "items": self.dev.storage_items(session)},
                              host="localhost")
        self.assertTrue(result["ok"], result)
        self.program.wait_for_log("session accepted", lambda m: m == SESSION_ACCEPTED + session["userId"],
                                  timeout=15)
        return session

    def wait_for_poll(self, since, timeout):
        """The tray's poll (the pages ask for the running timer too, from their origin)."""
        return self.dev.wait_for_request("a running-timer poll", since=since, method="GET", path=RUNNING_PATH,
                                         where=lambda r: not r.get("origin"), timeout=timeout)


class OfflinePage(OfflineTestCase):
    def test_pages_down_at_start_then_back_by_themselves(self):
        self.dev.set_mode(pages="down")
        window = self.start_program("--autostart")
        self.program.wait_for_log("the main page's failure",
                                  lambda m: m == COULD_NOT_LOAD_MAIN + REFUSED + "); trying again", timeout=45)
        x11.activate_window(self.env, window)

        # It keeps trying on its schedule, one log line for the whole outage;
        # the hidden timer window does the same, quietly.
        self.program.wait_for_log("the timer window's failure", r"^page: popover could not load ", timeout=30)
        # Attempts 2, 4 and 8 s after the first: still the one line.
        holds_for(lambda: len(self.could_not_load_lines()) == 1, 14, "one failure line for the whole outage")
        self.screenshot("offline-page")  # for a look by eye: drawn by now

        self.dev.set_mode(pages="normal")
        reachable = time.monotonic()
        self.dev.wait_for_page_event("the start page loaded", timeout=40, kind="loaded", page=MAIN_PAGE_PATH)
        report_timing("backoff path, service reachable -> main page loaded", time.monotonic() - reachable)
        self.program.wait_for_log("the recovery", r"^page: main loaded again after \d+ s$")
        self.assertEqual(len(self.could_not_load_lines()), 1, self.program.log_messages())
        self.program.wait_for_log("the timer window's recovery", r"^page: popover loaded again after \d+ s$",
                                  timeout=70)
        self.dev.wait_for_page_event("the timer page loaded", timeout=10, kind="loaded", page="/popover")

        seen = self.dev.last_request_seq()
        self.sign_in_and_push_session()
        poll = self.wait_for_poll(seen, 10)
        self.assertEqual(poll["auth"], "valid")

    def test_a_503_answer_shows_the_offline_page_and_try_again_asks_at_once(self):
        self.dev.set_mode(pages="503")
        window = self.start_program()
        self.program.wait_for_log("the main page's failure",
                                  lambda m: m == COULD_NOT_LOAD_MAIN + UNAVAILABLE + "); trying again", timeout=45)

        # Four answers (at start, then after 2, 4 and 8 s): the next is 16 s away.
        self.wait_main_page_requests(4, 40)
        before = len(self.main_page_requests())
        x11.activate_window(self.env, window)
        x11.press_keys(self.env, "Tab", "Return")
        wait_until(lambda: len(self.main_page_requests()) > before, 8, "the page asked again after Try again")
        self.assertEqual(len(self.could_not_load_lines()), 1)
        self.screenshot("offline-page-503")  # for a look by eye

        self.dev.set_mode(pages="normal")
        self.dev.wait_for_page_event("the start page loaded", timeout=40, kind="loaded", page=MAIN_PAGE_PATH)
        self.program.wait_for_log("the recovery", r"^page: main loaded again after \d+ s$")
        seen = self.dev.last_request_seq()
        self.sign_in_and_push_session()
        self.wait_for_poll(seen, 10)


class ComesBackAtOnce(OfflineTestCase):
    """A page that fails while the program runs, with a session in the tray."""

    def fail_the_main_page_after_sign_in(self):
        window = self.start_program()
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH)
        self.sign_in_and_push_session()
        self.dev.set_mode(pages="503")
        self.dev.act(MAIN_PAGE_PATH, {"type": "navigate", "url": MAIN_URL}, host="localhost")
        self.program.wait_for_log("the main page's failure",
                                  lambda m: m == COULD_NOT_LOAD_MAIN + UNAVAILABLE + "); trying again")
        return window

    def start_logind(self):
        """A stand-in logind on a private system bus, for the program started after it."""
        bus = SystemBus(self.tmp, self.out_dir).start(self.env)
        self.addCleanup(bus.stop)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = bus.address
        logind = Logind(bus.address)
        self.addCleanup(logind.close)
        return logind

    def expect_retry_and_poll_at_once(self, trigger, log_line, what):
        # Attempts after 2, 4, 8, 16 and 30 s: the next is 60 s away, so a
        # regular poll (every 20 s) and the trigger both come well before it,
        # and only the trigger can load the page within the wait below.
        first = len(self.main_page_requests())
        self.wait_main_page_requests(first + 5, 80)
        self.wait_for_poll(self.dev.last_request_seq(), 25)
        seen = self.dev.last_request_seq()
        events = self.dev.last_page_event_seq()
        logged = len(self.program.log_messages())

        self.dev.set_mode(pages="normal")
        reachable = time.monotonic()
        trigger()
        self.program.wait_for_log(what, lambda m: m == log_line, after=logged, timeout=10)
        # The next scheduled attempt is at least 30 s away, the next regular poll about 20 s.
        self.dev.wait_for_page_event("the start page loaded", timeout=8, since=events, kind="loaded",
                                     page=MAIN_PAGE_PATH)
        report_timing(f"{what} path, service reachable -> main page loaded", time.monotonic() - reachable)
        self.wait_for_poll(seen, 8)
        self.program.wait_for_log("the recovery", r"^page: main loaded again after \d+ s$")
        self.assertEqual(len(self.could_not_load_lines()), 1, self.program.log_messages())

    def test_waking_from_sleep_retries_the_page_and_polls_at_once(self):
        logind = self.start_logind()
        self.fail_the_main_page_after_sign_in()

        def wake_up():
            logind.prepare_for_sleep(True)
            logind.prepare_for_sleep(False)

        self.expect_retry_and_poll_at_once(wake_up, "power: resumed from sleep; pages and tray try now", "wake-up")
        # Going to sleep alone is no reason to try.
        logged = len(self.program.log_messages())
        logind.prepare_for_sleep(True)
        holds_for(lambda: not any("resumed" in m for m in self.program.log_messages()[logged:]), 2,
                  "no wake-up line for PrepareForSleep(true)")

    def test_retries_asked_for_while_the_offline_page_loads_end_no_outage(self):
        # Every wake-up tries the failing pages at once, and each failure loads
        # the offline page again: wake-ups in quick succession ask for retries
        # while an offline page is still loading. That page finishing is no
        # page that came back, whatever the view is about to load next.
        logind = self.start_logind()
        self.fail_the_main_page_after_sign_in()
        first = len(self.main_page_requests())
        for _ in range(60):
            logind.prepare_for_sleep(True)
            logind.prepare_for_sleep(False)
            time.sleep(0.05)
        self.wait_main_page_requests(first + 10, 20)
        # The outcomes of the last attempts come in meanwhile.
        holds_for(lambda: not [m for m in self.program.log_messages() if " loaded again after " in m], 2,
                  "no page counted as back while the service still answers 503")
        self.assertEqual(len(self.could_not_load_lines()), 1, self.program.log_messages())
        # The offline page is never taken for the service's: no session push
        # runs in it, so the tray keeps the user's session.
        self.assertNotIn("tray: session cleared (signed out or no token)", self.program.log_messages())

    def test_the_network_coming_back_retries_the_page_and_polls_at_once(self):
        if os.environ.get("KESTRUNE_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("changes the network: only inside scripts/in_private_network.sh")
        ip = ["ip", "link", "show", "kestrune0"]
        if subprocess.run(ip, capture_output=True, check=False).returncode == 0:
            self.fail("kestrune0 exists already in this network namespace")
        self.addCleanup(lambda: subprocess.run(["ip", "link", "del", "kestrune0"], capture_output=True, check=False))
        self.fail_the_main_page_after_sign_in()

        def network_up():
            # A cable plugged in: a pair of virtual interfaces, an address and a default route.
            for command in (["ip", "link", "add", "kestrune0", "type", "veth", "peer", "name", "kestrune1"],
                            ["ip", "addr", "add", "10.77.0.2/24", "dev", "kestrune0"],
                            ["ip", "link", "set", "kestrune1", "up"],
                            ["ip", "link", "set", "kestrune0", "up"],
                            ["ip", "route", "add", "default", "via", "10.77.0.1", "dev", "kestrune0"]):
                subprocess.run(command, check=True, capture_output=True)

        self.expect_retry_and_poll_at_once(network_up, "network: available again; pages and tray try now",
                                           "network")


if __name__ == "__main__":
    unittest.main()
