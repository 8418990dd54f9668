"""The "No timer is running" reminder as a user meets it: signed in, no timer,
at the desk, inside the working hours: the desktop's notification service
(a stand-in on the test's bus) gets the reminder with its texts and buttons;
"Open the timer" shows the timer window; "Not today" keeps the next ones away.
The settings commands answer as the pages expect."""

from harness import wait_until
from harness.case import TIMER_TITLE
from harness.devservice import MAIN_PAGE_PATH
from harness.waiting import holds_for
from reminder_case import EVERY_DAY, NO_TIMER_BODY, NO_TIMER_TITLE, ReminderTestCase, hours_around_now


class Reminder(ReminderTestCase):
    def test_reminded_then_the_timer_opened_then_not_today(self):
        self.start_signed_in()
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_reminder_prefs")
        self.assertEqual(result["value"], {"enabled": True, "minutes": 30, "days": [1, 2, 3, 4, 5],
                                           "from": "09:00", "to": "18:00", "longTimerHours": 10})
        self.assertEqual(list(result["value"]), ["enabled", "minutes", "days", "from", "to", "longTimerHours"])
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_reminder_prefs", {"minutes": 0})
        self.assertEqual((result["ok"], result["error"]), (False, "minutes has to be a whole number from 1 to 240."))
        hours = hours_around_now()
        view = self.set_prefs(minutes=1, days=EVERY_DAY, **hours)
        self.assertEqual(view, {"enabled": True, "minutes": 1, "days": EVERY_DAY, **hours, "longTimerHours": 10})

        note = wait_until(lambda: next(iter(self.no_timer_reminders()), None), 90, "the reminder")
        self.assertEqual(note["body"], NO_TIMER_BODY)
        self.assertEqual([label for _key, label in self.notifications.buttons(note)], ["Open the timer", "Not today"])
        self.assertIn("default", note["actions"][::2], "the notification itself can be clicked")
        self.program.wait_for_log("the reminder", lambda m: m == "reminder: no timer is running")
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])

        self.notifications.invoke(note, "Open the timer")
        wait_until(lambda: self.shown_windows(TIMER_TITLE), 20, "the timer window")

        # The next one a minute later; "Not today" holds the rest back.
        second = wait_until(lambda: next(iter(self.no_timer_reminders(since=1)), None), 90, "the second reminder")
        self.notifications.invoke(second, "Not today")
        self.program.wait_for_log("not today", lambda m: m == "reminder: not today")
        count = len(self.notifications.shown())
        holds_for(lambda: len(self.notifications.shown()) == count, 70, "no reminder after \"Not today\"")
