"""When no reminder may come: outside the working days and with reminders
turned off, and then the reminder thread does not even wake (its switches
in /proc stay put); once they are on again inside the hours, one comes at
once, as it was overdue; and none while the user is away from the desk."""

import datetime
import glob

from harness import wait_until
from harness.waiting import holds_for
from reminder_case import EVERY_DAY, ReminderTestCase, hours_around_now


def thread_wakeups(pid, name):
    """Voluntary context switches of the process's thread called `name`: one per sleep it woke from."""
    for comm in glob.glob(f"/proc/{pid}/task/*/comm"):
        with open(comm, encoding="utf-8") as f:
            if f.read().strip() != name:
                continue
        with open(comm[:-len("comm")] + "status", encoding="utf-8") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
    raise AssertionError(f"no thread {name!r} in process {pid}")


class Quiet(ReminderTestCase):
    def test_none_outside_the_days_or_when_off_then_one_when_on(self):
        self.start_signed_in()
        today = datetime.datetime.now(datetime.timezone.utc).isoweekday()
        self.set_prefs(minutes=1, days=[d for d in EVERY_DAY if d != today], **{"from": "00:00", "to": "23:59"})
        [pid] = self.program.instances()
        wakeups = thread_wakeups(pid, "reminders")
        holds_for(lambda: self.notifications.shown() == [], 70, "no reminder on a day off")
        print("reminder thread wake-ups over 70 s on a day off:", thread_wakeups(pid, "reminders") - wakeups)
        self.assertEqual(thread_wakeups(pid, "reminders"), wakeups, "the reminder thread woke on a day off")

        self.set_prefs(enabled=False, days=EVERY_DAY, **hours_around_now())
        wakeups = thread_wakeups(pid, "reminders")
        holds_for(lambda: self.notifications.shown() == [], 70, "no reminder while they are off")
        print("reminder thread wake-ups over 70 s with reminders off:", thread_wakeups(pid, "reminders") - wakeups)
        self.assertEqual(thread_wakeups(pid, "reminders"), wakeups, "the reminder thread woke while off")
        self.assertNotIn("reminder: no timer is running", self.program.log_messages())

        self.set_prefs(enabled=True)
        wait_until(lambda: self.no_timer_reminders(), 15, "the overdue reminder once they are on again")

        # Away from the desk (no input for ten minutes): the next one is due but not shown.
        self.monitor.set_idle(10 * 60 * 1000)
        self.program.wait_for_log("the reminder due while away",
                                  lambda m: m == "reminder: due, but the user is not at the desk", timeout=90)
        self.assertEqual(len(self.notifications.shown()), 1)
