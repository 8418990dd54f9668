"""Time away from the desk while a timer runs, as a user meets it: the
desktop's idle monitor (a stand-in on the test's bus) says the user was idle
and is back; the question comes up, both answers do what they say, the
trusted pages of both windows get the facts and an untrusted page nothing;
and the two preference commands with their file, kept across a restart."""

import ctypes
import datetime
import json
import subprocess

from harness import KestruneTestCase, wait_until
from harness import x11
from harness.devservice import MAIN_PAGE_PATH, TIMER_PAGE_PATH, UNTRUSTED_HOST, UNTRUSTED_ORIGIN
from harness.idle import IdleMonitor
from harness.waiting import holds_for

SESSION_ACCEPTED = "tray: session accepted for user "
ASKING = "away: back after 12 min with a timer running; asking"
STOP_PATH = "/api/v1/time-entries/timer/stop"
QUESTION_TITLE = "Kestrune"
TWELVE_MINUTES_MS = 12 * 60 * 1000


def instant(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


class _ScreenSaverInfo(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]


def x_idle_ms(display_name):
    """How long the X display has had no input, as its MIT-SCREEN-SAVER extension says."""
    xlib = ctypes.CDLL("libX11.so.6")
    xss = ctypes.CDLL("libXss.so.1")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xss.XScreenSaverAllocInfo.restype = ctypes.POINTER(_ScreenSaverInfo)
    xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_ScreenSaverInfo)]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise AssertionError(f"cannot open display {display_name}")
    try:
        info = xss.XScreenSaverAllocInfo()
        if not xss.XScreenSaverQueryInfo(display, xlib.XDefaultRootWindow(display), info):
            raise AssertionError("no MIT-SCREEN-SAVER extension")
        idle = info.contents.idle
        xlib.XFree(info)
        return idle
    finally:
        xlib.XCloseDisplay(display)


class AwayTestCase(KestruneTestCase):
    IDLE_MONITOR = True

    def setUp(self):
        super().setUp()
        self.env["TZ"] = "UTC"
        self.monitor = IdleMonitor(self.out_dir)
        if self.IDLE_MONITOR:
            self.addCleanup(lambda: self.monitor.stop() if self.monitor.process else None)
            self.monitor.start(self.env)

    def start_signed_in(self):
        """Starts the program with a signed-in start page; returns the session."""
        self.start_program()
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH)
        session = self.dev.sign_in("ada@kestrune.test")
        result = self.dev.act(MAIN_PAGE_PATH, {"type": "storage-set", "items": self.dev.storage_items(session)},
                              host="localhost")
        self.assertTrue(result["ok"], result)
        self.program.wait_for_log("session accepted", lambda m: m == SESSION_ACCEPTED + session["userId"],
                                  timeout=15)
        return session

    def away_for_twelve_minutes(self):
        """The monitor says: idle for 12 minutes; once the program listens for input again, active now."""
        active_watches = self.monitor.count("add-user-active-watch")
        self.monitor.set_idle(TWELVE_MINUTES_MS)
        wait_until(lambda: self.monitor.count("add-user-active-watch") > active_watches, 10,
                   "the program to wait for the user's return")
        self.monitor.active()

    def answer_question(self, keys):
        dialog = wait_until(lambda: next(iter(self.shown_windows(QUESTION_TITLE)), None), 20, "the question")
        shot = self.screenshot("away-question")
        x11.activate_window(self.env, dialog)
        wait_until(lambda: x11.active_window(self.env) == dialog, 10, "the question to have the focus")
        x11.press_keys(self.env, *keys)
        wait_until(lambda: not self.shown_windows(QUESTION_TITLE), 10, "the question to close")
        return shot

    def away_events(self, since, **fields):
        return [e for e in self.dev.page_events(since) if e.get("kind") == "away"
                and all(e.get(k) == v for k, v in fields.items())]


class TimeAway(AwayTestCase):
    def test_asked_on_return_kept_then_stopped_and_the_pages_told(self):
        session = self.start_signed_in()
        self.dev.wait_for_page_event("the timer page loaded", timeout=45, kind="loaded", page=TIMER_PAGE_PATH,
                                     host="localhost")
        # Signed in, no timer: polls come and go, nothing watches for time away.
        self.dev.wait_for_request("a running-timer poll", method="GET", path="/api/v1/time-entries/timer/running")
        holds_for(lambda: self.monitor.idle_watches() == [], 3, "no idle watch without a running timer")

        # The timer was started (elsewhere) 20 minutes ago.
        self.dev.start_timer(session, "Acme Website", started_seconds_ago=20 * 60)
        watches = wait_until(self.monitor.idle_watches, 30, "an idle watch once the timer runs")
        self.assertEqual([interval for _id, interval in watches], [10 * 60 * 1000])
        started_at = self.dev.running_timer(session)["timer_started_at"]

        # Away for 12 minutes, back: asked once; both windows' pages get the facts.
        seen = self.dev.last_page_event_seq()
        requests_seen = self.dev.last_request_seq()
        self.away_for_twelve_minutes()
        self.program.wait_for_log("the question", lambda m: m == ASKING, timeout=20)
        main_event = self.dev.wait_for_page_event("the start page's away event", since=seen, kind="away",
                                                  page=MAIN_PAGE_PATH, host="localhost")
        self.dev.wait_for_page_event("the timer page's away event", since=seen, kind="away", page=TIMER_PAGE_PATH,
                                     host="localhost")
        detail = main_event["detail"]
        self.assertEqual(main_event["keys"], ["from", "to", "seconds", "timerStartedAt"])
        self.assertEqual(detail["timerStartedAt"], started_at)
        away_from, away_to = instant(detail["from"]), instant(detail["to"])
        self.assertEqual(detail["seconds"], int((away_to - away_from).total_seconds()))
        self.assertTrue(720 <= detail["seconds"] < 780, detail)
        # Enter keeps the time: "Keep the time" is the default button, so a
        # stray Enter as the question comes up never stops the timer.
        print("question:", self.answer_question(["Return"]))
        self.program.wait_for_log("kept", lambda m: m == "away: kept")
        holds_for(lambda: [r for r in self.dev.requests(requests_seen) if r["path"] == STOP_PATH] == [], 3,
                  "no stop request after Enter")
        self.assertIsNotNone(self.dev.running_timer(session)["timer_started_at"])
        self.assertEqual(len(self.away_events(seen)), 2)

        # Again, with an untrusted page in the timer window: it hears nothing; "Stop the timer" stops.
        self.dev.act(TIMER_PAGE_PATH, {"type": "navigate", "url": UNTRUSTED_ORIGIN + TIMER_PAGE_PATH},
                     host="localhost")
        self.dev.wait_for_page_event("the untrusted timer page", kind="loaded", page=TIMER_PAGE_PATH,
                                     host=UNTRUSTED_HOST)
        seen = self.dev.last_page_event_seq()
        requests_seen = self.dev.last_request_seq()
        self.away_for_twelve_minutes()
        self.program.wait_for_log("the second question", lambda m: m == ASKING, count=2, timeout=20)
        self.dev.wait_for_page_event("the start page's second away event", since=seen, kind="away",
                                     page=MAIN_PAGE_PATH, host="localhost")
        self.answer_question(["Tab", "Return"])  # "Stop the timer", the button after the default one
        self.program.wait_for_log("stopped", lambda m: m == "away: stopped the timer")
        stop = self.dev.wait_for_request("the stop", since=requests_seen, method="POST", path=STOP_PATH)
        self.assertEqual(stop["body"], {"userId": session["userId"]})
        self.program.wait_for_log("the tray's stop", lambda m: m == "tray: stopped timer (200 OK)")
        self.assertIsNone(self.dev.running_timer(session)["timer_started_at"])
        # The timer is gone: so is the watch.
        wait_until(lambda: self.monitor.idle_watches() == [], 30, "the idle watch to be removed")
        holds_for(lambda: self.away_events(seen, host=UNTRUSTED_HOST) == [], 2, "no event on the untrusted page")
        self.assertEqual(len([r for r in self.dev.requests(requests_seen) if r["path"] == STOP_PATH]), 1)
        self.assertEqual(len(self.away_events(seen)), 1)

    def test_preferences_commands_their_file_and_a_restart(self):
        session = self.start_signed_in()
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_away_prefs")
        self.assertEqual(result, {**result, "ok": True, "value": {"enabled": True, "minutes": 10}})

        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_away_prefs", {"minutes": 0})
        self.assertEqual((result["ok"], result["error"]), (False, "minutes has to be a whole number from 1 to 240."))
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_away_prefs", {"minutes": 25})
        self.assertEqual(result["value"], {"enabled": True, "minutes": 25})
        with open(self.program.config_file("away-prefs.json"), encoding="utf-8") as prefs:
            self.assertEqual(json.loads(prefs.read()), {"enabled": True, "minutes": 25})

        # The watch takes the new time.
        self.dev.start_timer(session, None)
        watches = wait_until(self.monitor.idle_watches, 30, "an idle watch once the timer runs")
        self.assertEqual([interval for _id, interval in watches], [25 * 60 * 1000])

        # Kept across a restart.
        self.program.stop()
        seen = self.dev.last_page_event_seq()
        self.start_program()
        self.dev.wait_for_page_event("the start page loaded again", timeout=45, kind="loaded", since=seen,
                                     page=MAIN_PAGE_PATH)
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_away_prefs")
        self.assertEqual(result["value"], {"enabled": True, "minutes": 25})
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_away_prefs", {"enabled": False})
        self.assertEqual(result["value"], {"enabled": False, "minutes": 25})


class TimeAwayOnPlainX11(AwayTestCase):
    """No idle monitor and no screensaver on the bus: the X server's own idle time."""
    IDLE_MONITOR = False

    def test_a_minute_without_input_then_the_mouse_moves(self):
        session = self.start_signed_in()
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_away_prefs", {"minutes": 1})
        self.assertEqual(result["value"], {"enabled": True, "minutes": 1})
        seen = self.dev.last_request_seq()
        self.dev.start_timer(session, "Acme Website")
        self.dev.wait_for_request("the poll that sees the timer", since=seen, method="GET",
                                  path="/api/v1/time-entries/timer/running", timeout=30)
        subprocess.run(["xdotool", "mousemove", "10", "10"], env=self.env, check=True)
        # No input for a little over a minute, as the display itself counts it; then the user is back.
        wait_until(lambda: x_idle_ms(self.env["DISPLAY"]) >= 65_000, 120, "65 seconds without input", interval=0.5)
        subprocess.run(["xdotool", "mousemove", "200", "200"], env=self.env, check=True)
        asked = self.program.wait_for_log("the question", r"^away: back after \d+ min with a timer running; asking$",
                                          timeout=20)
        self.assertGreaterEqual(int(asked[0].split()[3]), 1)
        self.answer_question(["Escape"])  # closed by the keyboard: the time is kept
        self.program.wait_for_log("kept", lambda m: m == "away: kept")


if __name__ == "__main__":
    import unittest
    unittest.main()
