"""The tray follows what the user just did in the timer window: a timer
started there and the window closed shows in the tray within about a
second, not at the next 20-second poll, and closing the window costs one
extra running-timer request, not one per window event."""

import time

from harness import wait_until, x11
from harness.case import TIMER_TITLE
from harness.waiting import holds_for
from test_tray import TrayTestCase

RUNNING_PATH = "/api/v1/time-entries/timer/running"
START_PATH = "/api/v1/time-entries/timer/start"


class TrayFollowsTheTimerWindow(TrayTestCase):
    def tray_polls(self, since):
        """The tray's running-timer requests (the pages' own carry an Origin)."""
        return [r for r in self.dev.requests(since) if r["path"] == RUNNING_PATH and not r.get("origin")]

    def test_a_timer_started_in_the_timer_window_shows_in_the_tray_when_it_closes(self):
        item = self.start_with_tray()
        session = self.dev.sign_in()
        self.push_session(session)
        wait_until(lambda: item.labels()[:2] == ["Start timer…", "No timer running"], 10, "the idle tray")

        item.activate()
        timer_window = self.wait_for_window(TIMER_TITLE)
        self.wait_shown(timer_window)
        self.dev.wait_for_page_event("the timer page loaded", timeout=45, kind="loaded", page="/popover")

        # Right after one of the tray's regular polls, so that the next is 20 s away.
        seen = self.dev.last_request_seq()
        self.dev.wait_for_request("a regular poll", since=seen, timeout=30, method="GET", path=RUNNING_PATH,
                                  where=lambda r: not r.get("origin"))
        seen = self.dev.last_request_seq()
        self.assertTrue(self.dev.act("/popover", {"type": "click", "target": "refresh-timer"})["ok"])
        self.assertTrue(self.dev.act("/popover", {"type": "fill", "target": "project-name", "value": "Acme"})["ok"])
        self.assertTrue(self.dev.act("/popover", {"type": "click", "target": "start-timer"})["ok"])
        self.dev.wait_for_request("the page's start", since=seen, method="POST", path=START_PATH)
        self.assertEqual(self.tray_polls(seen), [])

        x11.close_window(self.env, timer_window)
        closed = time.monotonic()
        self.wait_hidden(timer_window)
        wait_until(lambda: item.label() == "▶ 0:00", 3, "the running timer in the tray after the window closed")
        print(f"the tray showed the timer {time.monotonic() - closed:.2f} s after the close")
        wait_until(lambda: item.labels()[:2] == ["Stop — 0:00", "Acme"], 3, "the timer's menu items")
        # Hidden and unfocused at once: one extra request, and no other before the next regular poll.
        holds_for(lambda: len(self.tray_polls(seen)) <= 1, max(closed + 12 - time.monotonic(), 1),
                  "one extra poll for closing the timer window")
        self.assertEqual(len(self.tray_polls(seen)), 1)
