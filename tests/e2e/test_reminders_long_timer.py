"""A timer left running: pointed out once when it has run longTimerHours,
with "Stop the timer" sending exactly one stop; no "No timer is running"
reminder while it runs, and the reminders counted from its stop."""

import datetime
import time

from harness import wait_until
from harness.waiting import holds_for
from reminder_case import EVERY_DAY, STOP_PATH, ReminderTestCase, hours_around_now

LONG_TITLE = "The timer has been running for 1 h"


def instant(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


class LongTimer(ReminderTestCase):
    def test_pointed_out_once_and_stopped_from_the_notice(self):
        session = self.dev.sign_in("ada@kestrune.test")
        # Started (elsewhere) an hour and a minute ago.
        self.dev.start_timer(session, "Acme Website", started_seconds_ago=61 * 60)
        started_at = instant(self.dev.running_timer(session)["timer_started_at"])
        self.start_signed_in(session)
        self.set_prefs(minutes=1, days=EVERY_DAY, longTimerHours=1, **hours_around_now())

        note = wait_until(lambda: next(iter(self.notifications.shown(summary=LONG_TITLE)), None), 60,
                          "the long-timer notice")
        self.assertEqual(note["body"], "\u201cAcme Website\u201d since " + started_at.strftime("%H:%M") + ".")
        self.assertEqual([label for _key, label in self.notifications.buttons(note)],
                         ["Stop the timer", "Keep it running"])
        self.program.wait_for_log("the notice", lambda m: m == "reminder: the timer has been running for 1 h")

        # While it runs, nothing else: no reminder that no timer runs, no second notice.
        holds_for(lambda: len(self.notifications.shown()) == 1, 70, "one notification while the timer runs")

        requests_seen = self.dev.last_request_seq()
        self.notifications.invoke(note, "Stop the timer")
        stop = self.dev.wait_for_request("the stop", since=requests_seen, method="POST", path=STOP_PATH)
        self.assertEqual(stop["body"], {"userId": session["userId"]})
        self.program.wait_for_log("the tray's stop", lambda m: m == "tray: stopped timer (200 OK)")
        stopped = time.monotonic()
        holds_for(lambda: len([r for r in self.dev.requests(requests_seen) if r["path"] == STOP_PATH]) == 1, 3,
                  "exactly one stop")

        # Counted from the stop: the reminder comes about a minute later, not at once.
        wait_until(lambda: self.no_timer_reminders(), 90, "the reminder after the stop")
        self.assertGreater(time.monotonic() - stopped, 40)
