"""Pages in hidden and minimized windows: WebKit stretches their timers the
longer they stay hidden (so that a program in the tray all day costs little),
and a window shown again has its page right at once: the refresh hook runs
and the page's once-a-second clock shows the right time and ticks again."""

import time
import unittest
from datetime import datetime

from harness import KestruneTestCase, wait_until
from harness import x11
from harness.case import TIMER_TITLE
from harness.devservice import MAIN_PAGE_PATH, TIMER_PAGE_PATH
from harness.tray import TrayItem

# While every page is hidden, the pages read the running timer every 10 s of
# their own; once the hidden pages' timers are stretched, the reads come
# further apart than that. A gap this long cannot come from 10-second timers
# held to once a second.
STRETCHED_GAP_S = 25.0
# How long the stretching may take to show: WebKit lets the timers' alignment
# grow with the time hidden (1, 2, 4 … 64 s), so a gap past STRETCHED_GAP_S
# shows after about a minute and a half.
STRETCH_TIMEOUT_S = 180.0
# The page's clock is read within this long of the window's showing (the page
# takes the test's request on a 100 ms poll of its own). It shows whole seconds
# and redraws every second, so a clock that runs is up to 2 s behind the true
# time (the dropped fraction and the time since the last redraw), plus the
# reading's way to the dev service; one held back by its hidden timers would be
# 25 s or more behind.
READ_WITHIN_S = 1.5
BEHIND_AT_MOST_S = 2.5


def monotonic_of(record):
    """When the dev service saw a request or a page event (CLOCK_MONOTONIC, as time.monotonic())."""
    return float(record["monotonic"])


def clock_seconds(text):
    """Seconds of the page's "H:MM:SS" clock."""
    hours, minutes, seconds = (int(part) for part in text.split(":"))
    return hours * 3600 + minutes * 60 + seconds


class HiddenPagesTestCase(KestruneTestCase):
    def start_with_a_running_timer(self):
        """Starts the program signed in with a timer running; returns (main
        window, tray item, the timer's start in Unix seconds)."""
        main = self.start_program()
        name, path = self.tray_host.wait_for_item()
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH)
        session = self.dev.sign_in()
        started = self.dev.start_timer(session, "Acme")
        result = self.dev.act(MAIN_PAGE_PATH, {"type": "storage-set", "items": self.dev.storage_items(session)},
                              host="localhost")
        self.assertTrue(result["ok"], result)
        # Both pages see the timer (the storage change reaches the timer page too).
        for page in (MAIN_PAGE_PATH, TIMER_PAGE_PATH):
            self.dev.wait_for_page_event(f"{page} showing the running timer", timeout=30, kind="timer", page=page,
                                         where=lambda e: e.get("running") is not None)
        start_s = self.timer_start_seconds(session)
        return main, TrayItem(self.bus.address, name, path), start_s

    def timer_start_seconds(self, session):
        running = self.dev.running_timer(session)
        self.assertTrue(running.get("timer_started_at"), running)
        return datetime.fromisoformat(running["timer_started_at"].replace("Z", "+00:00")).timestamp()

    def page_reads_since(self, seq):
        """Monotonic times of the pages' own reads of the running timer (the
        pages send an Origin; the program's poller does not)."""
        return [monotonic_of(r) for r in self.dev.requests(seq)
                if r["path"].endswith("/time-entries/timer/running") and r.get("origin") and r["status"] == 200]

    def wait_for_stretched_timers(self, seq):
        """Waits, every page hidden, until the pages' reads come further apart
        than their own 10 seconds; returns the longest gap seen."""
        def stretched():
            reads = self.page_reads_since(seq)
            gaps = [b - a for a, b in zip(reads, reads[1:])]
            return max(gaps) if gaps and max(gaps) >= STRETCHED_GAP_S else None

        return wait_until(stretched, STRETCH_TIMEOUT_S, "the hidden pages' timers to be stretched", interval=1.0)

    def assert_clock_right_and_ticking(self, page, start_s, shown_at):
        """The page's clock, read at once, is right, and a second reading a
        little later has moved on with the wall clock."""
        readings = []
        for _ in range(2):
            result = self.dev.act(page, {"type": "text", "target": "timer-elapsed"}, timeout=10)
            # The true elapsed time when the page sent its reading, not when this test saw it.
            truth = time.time() - (time.monotonic() - monotonic_of(result)) - start_s
            self.assertTrue(result["ok"], result)
            readings.append((monotonic_of(result), clock_seconds(result["value"]), truth))
            time.sleep(2.2)
        (first_at, first, first_truth), (_, second, second_truth) = readings
        self.assertLessEqual(first_at - shown_at, READ_WITHIN_S, "the page was read late")
        for shown, truth in ((first, first_truth), (second, second_truth)):
            self.assertLessEqual(truth - shown, BEHIND_AT_MOST_S, f"the page's clock says {shown} s at {truth:.1f} s")
            self.assertLessEqual(shown, truth + 0.5, f"the page's clock runs ahead: {shown} s at {truth:.1f} s")
        # Over 2.2 s a once-a-second clock moves on by 2 or 3, or by 1 when its
        # ticks come a little late under load (each reading is held to the
        # wall clock above): a clock that still waits on stretched timers
        # does not move at all.
        self.assertGreaterEqual(second - first, 1, "the page's clock did not move on")


class HiddenTimerWindow(HiddenPagesTestCase):
    def test_shown_from_the_tray_after_long_hidden_it_refreshes_and_shows_the_right_time(self):
        main, item, start_s = self.start_with_a_running_timer()
        item.activate()
        timer = self.wait_for_window(TIMER_TITLE)
        self.wait_shown(timer)
        item.activate()  # the icon toggles the timer window
        self.wait_hidden(timer)
        x11.minimize_window(self.env, main)
        self.wait_minimized(main)
        self.wait_for_stretched_timers(self.dev.last_request_seq())

        seen = self.dev.last_page_event_seq()
        item.activate()
        self.wait_shown(timer)
        shown_at = time.monotonic()
        refresh = self.dev.wait_for_page_event("the timer page's refresh hook", timeout=10, since=seen,
                                               kind="refresh", page=TIMER_PAGE_PATH)
        self.assertLessEqual(monotonic_of(refresh) - shown_at, READ_WITHIN_S, "the refresh hook ran late")
        self.assert_clock_right_and_ticking(TIMER_PAGE_PATH, start_s, shown_at)


class MinimizedMainWindow(HiddenPagesTestCase):
    def test_brought_forward_after_long_minimized_it_refreshes_and_shows_the_right_time(self):
        main, _item, start_s = self.start_with_a_running_timer()
        x11.minimize_window(self.env, main)
        self.wait_minimized(main)
        self.wait_for_stretched_timers(self.dev.last_request_seq())

        seen = self.dev.last_page_event_seq()
        self.assertEqual(self.program.run_to_end(timeout=30), 0)  # a second start brings it forward
        self.wait_shown(main)
        shown_at = time.monotonic()
        refresh = self.dev.wait_for_page_event("the start page's refresh hook", timeout=10, since=seen,
                                               kind="refresh", page=MAIN_PAGE_PATH)
        self.assertLessEqual(monotonic_of(refresh) - shown_at, READ_WITHIN_S, "the refresh hook ran late")
        self.assert_clock_right_and_ticking(MAIN_PAGE_PATH, start_s, shown_at)

    def test_restored_by_the_window_manager_its_clock_runs_on_at_once(self):
        # No refresh hook here: only the page's own timers, released when the window shows.
        main, _item, start_s = self.start_with_a_running_timer()
        x11.minimize_window(self.env, main)
        self.wait_minimized(main)
        self.wait_for_stretched_timers(self.dev.last_request_seq())

        x11.activate_window(self.env, main)
        self.wait_shown(main)
        self.assert_clock_right_and_ticking(MAIN_PAGE_PATH, start_s, time.monotonic())


if __name__ == "__main__":
    unittest.main()
