"""Time away where the desktop does less than the program would like. Lock
and sleep as logind tells them (a stand-in on the test's private system
bus), with no locker to confirm a lock: a Lock that nothing confirms ends
with the next input, so the next time away is asked about; and while a timer
runs the program holds a "delay" inhibitor for sleep, which it lets go once
it has noted the sleep's start and takes again after the resume. And an idle
monitor that answers late: a watch it adds after the program stopped
watching is removed at once."""

from harness import wait_until
from harness.devservice import MAIN_PAGE_PATH
from harness.logind import LogindService
from harness.system_bus import SystemBus
from harness.waiting import holds_for
from test_away import ASKING, AwayTestCase

RUNNING_PATH = "/api/v1/time-entries/timer/running"
STOP_PATH = "/time-entries/timer/stop"


class LockAndSleepFromLogind(AwayTestCase):
    def setUp(self):
        super().setUp()
        bus = SystemBus(self.tmp, self.out_dir).start(self.env)
        self.addCleanup(bus.stop)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = bus.address
        self.logind = LogindService(self.out_dir)
        self.addCleanup(lambda: self.logind.stop() if self.logind.process else None)
        self.logind.start(self.env)

    def test_a_lock_no_locker_confirms_ends_with_the_next_input(self):
        session = self.start_signed_in()
        self.dev.start_timer(session, "Acme Website", started_seconds_ago=20 * 60)
        wait_until(self.monitor.idle_watches, 30, "an idle watch once the timer runs")

        # Locked, says logind; no locker says anything after it.
        active_watches = self.monitor.count("add-user-active-watch")
        self.logind.lock()
        wait_until(lambda: self.monitor.count("add-user-active-watch") > active_watches, 15,
                   "the program to wait for input after a lock that nothing confirmed")
        self.monitor.active()  # the user went on working: the "lock" ended there

        # The next time away is asked about.
        self.away_for_twelve_minutes()
        self.program.wait_for_log("the question", lambda m: m == ASKING, timeout=20)
        self.answer_question(["Escape"])
        self.program.wait_for_log("kept", lambda m: m == "away: kept")

    def test_a_sleep_inhibitor_is_held_only_while_a_timer_runs(self):
        session = self.start_signed_in()
        seen = self.dev.last_request_seq()
        self.dev.wait_for_request("a running-timer poll", since=seen, method="GET", path=RUNNING_PATH, timeout=30)
        holds_for(lambda: self.logind.inhibitors() == [], 3, "no inhibitor without a running timer")

        self.dev.start_timer(session, "Acme Website")
        wait_until(lambda: self.logind.held() == [1], 30, "an inhibitor once the timer runs")
        self.assertEqual(self.logind.inhibitors(), [(1, "sleep", "delay", False)])

        # The computer is about to sleep: the program notes it, then lets the sleep go on.
        self.logind.prepare_for_sleep(True)
        wait_until(lambda: self.logind.held() == [], 10, "the inhibitor to be released")
        lines = self.logind.lines()
        self.assertLess(lines.index("prepare-for-sleep true"), lines.index("released 1"))
        holds_for(lambda: self.logind.held() == [], 1, "no inhibitor while asleep")

        # Awake again: a new one.
        self.logind.prepare_for_sleep(False)
        wait_until(lambda: self.logind.held() == [2], 10, "a new inhibitor after the resume")

        # The timer stops: none held.
        answer = self.dev.api("POST", STOP_PATH, session, {"userId": session["userId"]})
        self.assertEqual(answer.status, 200, answer.body)
        wait_until(lambda: self.logind.held() == [], 45, "the inhibitor to be released once the timer stopped")
        self.assertEqual([(n, w, m) for n, w, m, _released in self.logind.inhibitors()],
                         [(1, "sleep", "delay"), (2, "sleep", "delay")])


class LateIdleMonitor(AwayTestCase):
    def test_an_idle_watch_added_after_the_watch_stopped_is_removed(self):
        session = self.start_signed_in()
        self.monitor.delay_replies(4000)
        self.dev.start_timer(session, "Acme Website")
        wait_until(lambda: self.monitor.count("add-idle-watch-asked") == 1, 30, "the program to ask for an idle watch")
        # Turned off before the monitor answers: the watch stops.
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_away_prefs", {"enabled": False})
        self.assertEqual(result["value"], {"enabled": False, "minutes": 10})
        wait_until(lambda: self.monitor.count("add-idle-watch ") == 1, 15, "the monitor's late answer")
        wait_until(lambda: self.monitor.idle_watches() == [], 10, "the late watch to be removed")
        holds_for(lambda: self.monitor.idle_watches() == [], 2, "no idle watch left")


if __name__ == "__main__":
    import unittest
    unittest.main()
