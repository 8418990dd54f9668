"""What the reminder tests share: a signed-in program on a bus with the
test's notification service and idle monitor (the user at the desk), and
working hours around the current time (UTC) so that one-minute reminders come
while the test waits."""

import datetime

from harness import KestruneTestCase
from harness.devservice import MAIN_PAGE_PATH
from harness.idle import IdleMonitor
from harness.notifications import NotificationService

SESSION_ACCEPTED = "tray: session accepted for user "
NO_TIMER_TITLE = "No timer is running"
NO_TIMER_BODY = "Start one so this time counts."
STOP_PATH = "/api/v1/time-entries/timer/stop"
EVERY_DAY = [1, 2, 3, 4, 5, 6, 7]


def hh_mm(moment):
    return moment.strftime("%H:%M")


def hours_around_now():
    """{"from", "to"} from half an hour ago to an hour and a half ahead, within today."""
    now = datetime.datetime.now(datetime.timezone.utc)
    midnight = now.replace(hour=0, minute=0, second=0, microsecond=0)
    start = max(midnight, now - datetime.timedelta(minutes=30))
    end = min(midnight + datetime.timedelta(hours=23, minutes=59), now + datetime.timedelta(minutes=90))
    return {"from": hh_mm(start), "to": hh_mm(end)}


class ReminderTestCase(KestruneTestCase):
    def setUp(self):
        super().setUp()
        self.env["TZ"] = "UTC"
        self.notifications = NotificationService(self.out_dir)
        self.addCleanup(lambda: self.notifications.stop() if self.notifications.process else None)
        self.notifications.start(self.env)
        # The user is at the desk: input just now, screen not locked.
        self.monitor = IdleMonitor(self.out_dir)
        self.addCleanup(lambda: self.monitor.stop() if self.monitor.process else None)
        self.monitor.start(self.env)

    def start_signed_in(self, session=None):
        """Starts the program with a signed-in start page; returns the session."""
        self.start_program()
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH)
        session = session or self.dev.sign_in("ada@kestrune.test")
        result = self.dev.act(MAIN_PAGE_PATH, {"type": "storage-set", "items": self.dev.storage_items(session)},
                              host="localhost")
        self.assertTrue(result["ok"], result)
        self.program.wait_for_log("session accepted", lambda m: m == SESSION_ACCEPTED + session["userId"],
                                  timeout=15)
        return session

    def set_prefs(self, **prefs):
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_reminder_prefs", prefs)
        self.assertTrue(result["ok"], result)
        return result["value"]

    def no_timer_reminders(self, since=0):
        return self.notifications.shown(since, summary=NO_TIMER_TITLE)
