"""When the tray cannot do what the user asked, or cannot reach the service,
it says so: a stop the service did not take ends in a dialog with "Try
again" and "Close", and from the third failed poll in a row the tooltip says
that the service cannot be reached, until a poll gets any answer."""

from harness import wait_until
from harness import x11
from harness.waiting import holds_for
from test_tray import TrayTestCase

DIALOG_TITLE = "Kestrune"
STOP_PATH = "/api/v1/time-entries/timer/stop"
RUNNING_PATH = "/api/v1/time-entries/timer/running"
UNREACHABLE = "Kestrune \u2014 can\u2019t reach the service"


class TrayFailures(TrayTestCase):
    def start_with_a_running_timer(self):
        item = self.start_with_tray()
        session = self.dev.sign_in()
        self.dev.start_timer(session, "Acme")
        self.push_session(session)
        wait_until(lambda: item.label() == "▶ 0:00", 10, "the running timer in the tray")
        return item, session

    def stops(self, since):
        return [r for r in self.dev.requests(since) if r["path"] == STOP_PATH and r["method"] == "POST"]

    def stop_dialog(self):
        """The stop's dialog, once shown."""
        return wait_until(lambda: next(iter(self.shown_windows(DIALOG_TITLE)), None), 20, "the stop's dialog")

    def answer(self, dialog, *keys, another_follows=False):
        """Answers with keys; unless another dialog follows at once (which may
        get the same window id), waits for the dialog to close."""
        x11.activate_window(self.env, dialog)
        wait_until(lambda: x11.active_window(self.env) == dialog, 10, "the dialog to have the focus")
        x11.press_keys(self.env, *keys)
        if not another_follows:
            wait_until(lambda: dialog not in self.shown_windows(DIALOG_TITLE), 10, "the dialog to close")

    def test_a_stop_that_did_not_go_through_says_so_and_try_again_sends_it_again(self):
        item, session = self.start_with_a_running_timer()
        seen = self.dev.last_request_seq()

        # Answered 503: the dialog comes, and the tray still shows the timer that runs on.
        self.dev.set_mode(stop="503")
        item.click(lambda label: label.startswith("Stop — "))
        self.program.wait_for_log("the refused stop", lambda m: m == "tray: stop rejected (503 Service Unavailable)")
        first = self.stop_dialog()
        self.screenshot("stop-refused-dialog")
        self.assertEqual(len(self.stops(seen)), 1)
        self.assertIsNotNone(self.dev.running_timer(session)["timer_started_at"])
        wait_until(lambda: item.label().startswith("▶ "), 10, "the tray still showing the running timer")

        # Try again (the default button), and the stop is dropped on its way: another dialog.
        self.dev.set_mode(stop="drop")
        self.answer(first, "Return", another_follows=True)
        self.dev.wait_for_request("the second stop", since=seen, method="POST", path=STOP_PATH)
        # Logged after the first dialog was gone: what shows now is the second
        # (that it is live, the third stop below shows).
        self.program.wait_for_log("the dropped stop", lambda m: m.startswith("tray: stop failed ("))
        second = self.stop_dialog()
        self.screenshot("stop-dropped-dialog")
        self.assertEqual(len(self.stops(seen)), 2)

        # Try again once more, now taken: the timer stops and nothing more is shown.
        self.dev.set_mode(stop="normal")
        self.answer(second, "Return")
        self.program.wait_for_log("the stop", lambda m: m == "tray: stopped timer (200 OK)")
        wait_until(lambda: item.label() == "--:--", 10, "the idle title after the stop")
        self.assertIsNone(self.dev.running_timer(session)["timer_started_at"])
        holds_for(lambda: not self.shown_windows(DIALOG_TITLE), 2, "no dialog after a stop that went through")
        self.assertEqual(len(self.stops(seen)), 3)

    def test_close_sends_nothing_more(self):
        item, session = self.start_with_a_running_timer()
        seen = self.dev.last_request_seq()
        self.dev.set_mode(stop="503")
        item.click(lambda label: label.startswith("Stop — "))
        dialog = self.stop_dialog()
        # "Close" is the button before the default one.
        self.answer(dialog, "shift+Tab", "Return")
        holds_for(lambda: len(self.stops(seen)) == 1 and not self.shown_windows(DIALOG_TITLE), 4,
                  "one stop and no dialog after Close")
        self.assertIsNotNone(self.dev.running_timer(session)["timer_started_at"])
        wait_until(lambda: item.label().startswith("▶ "), 10, "the timer still in the tray")

    def test_the_tooltip_says_when_the_service_cannot_be_reached(self):
        item, _session = self.start_with_a_running_timer()
        wait_until(lambda: item.tooltip_texts()[0].startswith("Kestrune — Acme · "), 5, "the running timer's tooltip")

        # Polls every 20 s: the first two failures change nothing, the third says so.
        seen = self.dev.last_request_seq()
        self.dev.set_mode(running="503")
        self.dev.wait_for_request("a failed poll", since=seen, method="GET", path=RUNNING_PATH, timeout=30)
        self.assertTrue(item.tooltip_texts()[0].startswith("Kestrune — Acme · "), item.tooltip_texts())
        self.program.wait_for_log("the third failed poll",
                                  lambda m: m == "tray: poll failing (503 Service Unavailable)", timeout=70)
        wait_until(lambda: item.tooltip_texts()[0] == UNREACHABLE, 5, "the tooltip saying so")
        self.assertEqual(item.label(), "--:--")
        self.screenshot("tray-unreachable")

        # Any answer ends it, even one whose body is garbage (no timer known then).
        self.dev.set_mode(running="garbage")
        self.program.wait_for_log("the recovered poll", lambda m: m.startswith("tray: poll recovered after "),
                                  timeout=30)
        wait_until(lambda: item.tooltip_texts()[0] == "Kestrune", 5, "the plain tooltip again")
        self.assertEqual(item.label(), "--:--")

        # And a good answer shows the timer again.
        self.dev.set_mode(running="normal")
        wait_until(lambda: item.tooltip_texts()[0].startswith("Kestrune — Acme · "), 30,
                   "the running timer's tooltip again")


if __name__ == "__main__":
    import unittest
    unittest.main()
