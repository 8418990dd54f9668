"""When no reminder may come: outside the working days and with reminders
turned off; and once they are on again inside the hours, one comes at once,
as it was overdue."""

import datetime

from harness import wait_until
from harness.waiting import holds_for
from reminder_case import EVERY_DAY, ReminderTestCase, hours_around_now


class Quiet(ReminderTestCase):
    def test_none_outside_the_days_or_when_off_then_one_when_on(self):
        self.start_signed_in()
        today = datetime.datetime.now(datetime.timezone.utc).isoweekday()
        self.set_prefs(minutes=1, days=[d for d in EVERY_DAY if d != today], **{"from": "00:00", "to": "23:59"})
        holds_for(lambda: self.notifications.shown() == [], 70, "no reminder on a day off")

        self.set_prefs(enabled=False, days=EVERY_DAY, **hours_around_now())
        holds_for(lambda: self.notifications.shown() == [], 70, "no reminder while they are off")
        self.assertNotIn("reminder: no timer is running", self.program.log_messages())

        self.set_prefs(enabled=True)
        wait_until(lambda: self.no_timer_reminders(), 15, "the overdue reminder once they are on again")
