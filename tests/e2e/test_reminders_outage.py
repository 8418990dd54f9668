"""The service out of reach (its process frozen, so that every poll times
out): whether a timer runs is not known, so no "No timer is running" comes
however long it lasts; once the service answers again the interval is
counted from that first answer, not from before the outage."""

import os
import signal
import time

from harness import wait_until
from harness.waiting import holds_for
from reminder_case import EVERY_DAY, ReminderTestCase, hours_around_now

RECOVERED = "tray: poll recovered after "


class Outage(ReminderTestCase):
    def freeze_service(self):
        pid = self.dev.process.pid
        os.kill(pid, signal.SIGSTOP)
        # Before the dev service's own clean-up, which could not end a stopped process.
        self.addCleanup(lambda: os.kill(pid, signal.SIGCONT) if self.dev.process else None)
        return pid

    def test_no_reminder_while_the_service_cannot_be_reached_then_counted_from_its_first_answer(self):
        self.start_signed_in()
        self.set_prefs(minutes=1, days=EVERY_DAY, **hours_around_now())
        pid = self.freeze_service()
        frozen = time.monotonic()

        # A minute of reminders passes while the polls time out, and the tray
        # then shows no timer (from the third failure): still no reminder.
        self.program.wait_for_log("the polls failing", lambda m: m.startswith("tray: poll failing ("), timeout=90)
        holds_for(lambda: self.notifications.shown() == [], max(frozen + 100 - time.monotonic(), 5),
                  "no reminder while the service cannot be reached")
        self.assertNotIn("reminder: no timer is running", self.program.log_messages())

        os.kill(pid, signal.SIGCONT)
        self.program.wait_for_log("the first answer", lambda m: m.startswith(RECOVERED), timeout=40)
        answered = time.monotonic()
        note = wait_until(lambda: next(iter(self.no_timer_reminders()), None), 90, "the reminder after the outage")
        waited = time.monotonic() - answered
        print(f"the reminder came {waited:.1f} s after the first answer")
        self.assertGreater(waited, 40, "counted from the first answer, not overdue from before the outage")
        self.assertEqual(len(self.notifications.shown()), 1, note)
