"""The tray timer mirror as a panel and a user see it: the StatusNotifierItem
on the session bus (with a watcher of our own), its dbusmenu, the running timer
read from the dev service's API, the stop from the menu, and the XEmbed
fallback under trayer."""

import json
import os
import re
import shutil
import subprocess
import time
import unittest

from harness import KestruneTestCase, wait_until
from harness import processes, x11
from harness.case import TIMER_TITLE
from harness.devservice import MAIN_PAGE_PATH
from harness.tray import TrayItem
from harness.waiting import holds_for

SCREEN_W = 1920
PANEL_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tray_tools", "panel_icon.py")
SYMBOLIC_ICON = "kestrune-symbolic"
IDLE_TEXTS = ["Start timer…", "No timer running"]
SESSION_ACCEPTED = "tray: session accepted for user "
SESSION_CLEARED = "tray: session cleared (signed out or no token)"


class TrayTestCase(KestruneTestCase):
    def start_trayer(self):
        """Starts trayer, an XEmbed tray, at the top right; returns its panel window once it exists."""
        if shutil.which("trayer") is None:
            self.fail("trayer is missing: run scripts/setup.sh")
        trayer = processes.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                  "--width", "120", "--height", "44", "--SetDockType", "true"],
                                 env=self.env, stdout_path=os.path.join(self.out_dir, "trayer.out"),
                                 stderr_path=os.path.join(self.out_dir, "trayer.err"))
        self.addCleanup(processes.kill_tree, trayer)
        return self.wait_for_window("panel")

    def xembed_icon(self, panel):
        """Our icon's window inside trayer's panel, or None: trayer's panel holds a
        socket per icon, and ours is the client window of class "kestrune" inside it."""
        tree = subprocess.run(["xwininfo", "-tree", "-id", str(panel)], env=self.env, capture_output=True,
                              text=True).stdout
        for line in tree.splitlines():
            match = re.match(r'\s*(0x[0-9a-f]+) .*\("kestrune" "[^"]*"\)\s+(\d+)x(\d+)', line)
            if match and int(match.group(2)) > 1 and int(match.group(3)) > 1:
                return int(match.group(1), 16)
        return None

    def start_with_tray(self):
        """Starts the program and returns its tray item, once registered with the test's watcher."""
        self.start_program()
        name, path = self.tray_host.wait_for_item()
        self.assertRegex(name, r"^org\.kde\.StatusNotifierItem-\d+-\d+$")
        return TrayItem(self.bus.address, name, path)

    def sign_in_on_the_login_page(self, email):
        """Signs in through the dev service's sign-in page in the main window, as a user would."""
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH)
        self.dev.act(MAIN_PAGE_PATH, {"type": "navigate", "url": "http://localhost:3000/login"}, host="localhost")
        self.dev.wait_for_page_event("the sign-in page loaded", kind="loaded", page="/login")
        for target, value in (("email", email), ("password", "dev")):
            self.assertTrue(self.dev.act("/login", {"type": "fill", "target": target, "value": value})["ok"])
        self.dev.act("/login", {"type": "click", "target": "sign-in"})
        return self.dev.wait_for_page_event("signed in", kind="signed-in", page="/login")["userId"]

    def push_session(self, session):
        """Puts the session into the start page's storage, as the sign-in page
        does; the session-push script hands it to the shell within 5 seconds."""
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH)
        result = self.dev.act(MAIN_PAGE_PATH, {"type": "storage-set", "items": self.dev.storage_items(session)},
                              host="localhost")
        self.assertTrue(result["ok"], result)
        self.program.wait_for_log("session accepted", lambda m: m == SESSION_ACCEPTED + session["userId"],
                                  timeout=15)


class StatusNotifierItem(TrayTestCase):
    def test_menu_and_texts_at_start(self):
        item = self.start_with_tray()
        wait_until(lambda: item.labels() == [*IDLE_TEXTS, "Kestrune 0.4.32", "Check for updates…",
                                             "Open Kestrune", "Quit Kestrune"], 15, "the tray menu")
        enabled = {label: on for _id, label, on, _visible, kind in item.menu_items() if kind != "separator"}
        self.assertEqual(enabled, {"Start timer…": True, "No timer running": False, "Kestrune 0.4.32": False,
                                   "Check for updates…": True, "Open Kestrune": True, "Quit Kestrune": True})
        # Panels list the item by its Title, the program's name; the clock is the label beside the icon.
        self.assertEqual(item.title(), "Kestrune")
        self.assertEqual(item.label(), "--:--")
        self.assertEqual(item.tooltip_texts(), ["Kestrune", ""])
        self.assertFalse(bool(item.prop("ItemIsMenu")))

    def test_running_timer_is_mirrored_and_stopped_from_the_menu(self):
        item = self.start_with_tray()
        # The user's timer already runs (started elsewhere); then they sign in on the page.
        session = self.dev.sign_in("ada@kestrune.test")
        self.dev.start_timer(session, "Acme & Co")
        self.assertEqual(self.sign_in_on_the_login_page("ada@kestrune.test"), session["userId"])
        self.program.wait_for_log("session accepted", lambda m: m == SESSION_ACCEPTED + session["userId"],
                                  timeout=15)

        wait_until(lambda: item.label() == "▶ 0:00", 10, "the tray title ▶ 0:00")
        # While the timer runs the panel shows the animation's pixmaps, not the themed idle icon.
        wait_until(lambda: str(item.prop("IconName")) == "", 5, "no icon name while the timer runs")
        # The tooltip's title is plain text: the panel shows "&" as sent, so it must not be escaped.
        wait_until(lambda: item.tooltip_texts()[0] == "Kestrune — Acme & Co · 0:00", 5,
                   "the tooltip naming the project")
        self.assertEqual(item.title(), "Kestrune")
        wait_until(lambda: item.labels()[:2] == ["Stop — 0:00", "Acme & Co"], 5, "the timer items")
        poll = self.dev.wait_for_request("the running-timer poll", method="GET",
                                         path="/api/v1/time-entries/timer/running")
        self.assertEqual((poll["auth"], poll["query"]), ("valid", "userId=" + session["userId"]))

        # The timer window's page is told to refresh after the stop; it loads
        # in its own time after the start, so it must be there first.
        self.dev.wait_for_page_event("the timer page loaded", timeout=45, kind="loaded", page="/popover")
        seen = self.dev.last_request_seq()
        item.click(lambda label: label.startswith("Stop — "))
        stop = self.dev.wait_for_request("the stop", since=seen, method="POST", path="/api/v1/time-entries/timer/stop")
        self.assertEqual(stop["auth"], "valid")
        self.assertEqual(stop["body"], {"userId": session["userId"]})
        self.assertTrue(stop["contentType"].startswith("application/json"))
        self.program.wait_for_log("the stop", lambda m: m == "tray: stopped timer (200 OK)")
        wait_until(lambda: item.label() == "--:--", 10, "the idle title")
        wait_until(lambda: str(item.prop("IconName")) == SYMBOLIC_ICON, 5, "the symbolic icon back")
        wait_until(lambda: item.labels()[:2] == IDLE_TEXTS, 5, "the idle menu texts")
        self.assertEqual(item.tooltip_texts()[0], "Kestrune")
        self.assertIsNone(self.dev.running_timer(session)["timer_started_at"])
        # The timer window's page was told to refresh.
        self.dev.wait_for_page_event("the timer page's refresh", kind="refresh", page="/popover")

    def test_session_push_reaches_the_shell_once_per_change(self):
        self.start_with_tray()
        session = self.dev.sign_in()
        self.push_session(session)
        accepted = lambda m: m.startswith(SESSION_ACCEPTED)  # noqa: E731
        # A reload pushes the same values again: nothing changes.
        seen = self.dev.last_page_event_seq()
        self.dev.act(MAIN_PAGE_PATH, {"type": "reload"}, host="localhost")
        self.dev.wait_for_page_event("the reloaded start page", since=seen, kind="loaded", page=MAIN_PAGE_PATH)
        holds_for(lambda: self.program.count_log(accepted) == 1, 6, "one accepted session")
        # Another company id is another session.
        self.dev.act(MAIN_PAGE_PATH, {"type": "storage-set", "items": {"kestrune_company_id": "other"}},
                     host="localhost")
        self.program.wait_for_log("the second session", accepted, count=2, timeout=10)
        # Signing out (the three items gone) clears it within 5 seconds.
        cleared = self.program.count_log(lambda m: m == SESSION_CLEARED)
        self.dev.act(MAIN_PAGE_PATH, {"type": "storage-clear"}, host="localhost")
        self.program.wait_for_log("the cleared session", lambda m: m == SESSION_CLEARED, count=cleared + 1,
                                  timeout=10)

    def test_the_idle_icon_is_symbolic_and_panels_draw_it_in_their_own_colour(self):
        item = self.start_with_tray()
        self.assertEqual(str(item.prop("IconName")), SYMBOLIC_ICON)
        theme_path = str(item.prop("IconThemePath"))
        self.assertTrue(os.path.isfile(os.path.join(theme_path, "hicolor", "scalable", "apps", SYMBOLIC_ICON + ".svg")),
                        theme_path)
        self.assertGreater(len(item.prop("IconPixmap")), 0)  # for hosts that take no themed icon
        # Looked up and recoloured as a panel does: the drawing is in the panel's own foreground.
        for panel, foreground, background in (("dark", "#ffffff", "#1d1d1d"), ("light", "#2e3436", "#f6f5f4")):
            out = os.path.join(self.out_dir, f"tray-icon-on-a-{panel}-panel.png")
            drawn = subprocess.run(["/usr/bin/python3", PANEL_ICON, theme_path, SYMBOLIC_ICON, foreground, background,
                                    "24", out], env=self.env, capture_output=True, text=True, timeout=30)
            self.assertEqual(drawn.returncode, 0, drawn.stderr)
            self.assertGreater(json.loads(drawn.stdout)["foreground_share"], 0.15, panel)

    def test_activate_toggles_the_timer_window(self):
        item = self.start_with_tray()
        item.activate(100, 100)
        timer = self.wait_for_window(TIMER_TITLE)
        self.wait_shown(timer)
        item.activate(100, 100)
        self.wait_hidden(timer)

    def test_a_first_click_at_the_top_right_shows_the_timer_window_next_to_the_icon(self):
        # A panel at the top of the screen with the icon at its right end: the
        # host passes the click's point to Activate.
        item = self.start_with_tray()
        item.activate(1900, 10)
        timer = self.wait_for_window(TIMER_TITLE)
        self.wait_shown(timer)
        x, y, width, height = x11.wait_framed(self.env, timer)
        self.screenshot("timer-window-after-a-click-at-the-top-right")
        # Centred on the click as far as the screen allows: against its right edge, top level with the click.
        self.assertEqual((x + width, y), (SCREEN_W, 10), (x, y, width, height))

    def test_rejected_session_is_dropped(self):
        item = self.start_with_tray()
        session = self.dev.sign_in()
        self.dev.start_timer(session, "Acme")
        self.push_session(session)
        wait_until(lambda: item.label() == "▶ 0:00", 10, "the running timer in the tray")
        # The session ends on the service: the next poll is answered 401.
        self.dev.set_mode(running="401")
        self.program.wait_for_log("the 401", lambda m: m == "tray: session rejected (401), dropped", timeout=30)
        seen = self.dev.last_request_seq()
        # The timer goes from the tray at once (not after three failed polls), and the
        # dropped session is never polled again.
        wait_until(lambda: item.label() == "--:--", 3, "the idle title right after the 401")
        wait_until(lambda: item.labels()[:2] == IDLE_TEXTS, 3, "the idle menu texts")
        # The page polls the same endpoint with its own token (its requests carry an
        # Origin); the tray's polls carry none.
        holds_for(lambda: not [r for r in self.dev.requests(seen)
                               if r["path"].endswith("/timer/running") and not r.get("origin")], 22,
                  "no poll by the tray after the session was dropped")

    def test_an_answer_after_6_seconds_counts_and_a_poll_gives_up_after_8(self):
        item = self.start_with_tray()
        session = self.dev.sign_in()
        self.dev.start_timer(session, "Acme")
        self.dev.set_mode(running="slow", delay_ms=6000)
        self.push_session(session)
        wait_until(lambda: item.label() == "▶ 0:00", 12, "the running timer, answered after 6 s")
        # Answers slower than the 8 s time-out are failures; the third in a row is logged
        # with the client's text, which names the time waited.
        self.dev.set_mode(running="slow", delay_ms=10000)
        line = self.program.wait_for_log("the third failed poll", lambda m: m.startswith("tray: poll failing ("),
                                         timeout=90)[0]
        self.assertRegex(line, r"timed out after 8\d{3} milliseconds", line)
        wait_until(lambda: item.label() == "--:--", 3, "no running timer after three failures")

    def test_a_stop_waits_15_seconds_for_its_answer(self):
        item = self.start_with_tray()
        session = self.dev.sign_in()
        self.dev.start_timer(session, "Acme")
        self.push_session(session)
        wait_until(lambda: item.label() == "▶ 0:00", 10, "the running timer in the tray")

        # Answered after 12 s: longer than a poll may take, still a stop.
        self.dev.set_mode(stop="slow", delay_ms=12000)
        began = time.monotonic()
        item.click(lambda label: label.startswith("Stop — "))
        self.program.wait_for_log("the slow stop", lambda m: m == "tray: stopped timer (200 OK)", timeout=25)
        self.assertGreaterEqual(time.monotonic() - began, 11.5)
        wait_until(lambda: item.label() == "--:--", 10, "the idle title after the stop")

        # Not answered within 15 s: a failure, with the time waited in the client's text.
        self.dev.start_timer(session, "Acme")
        wait_until(lambda: item.label() == "▶ 0:00", 30, "the new running timer in the tray")
        self.dev.set_mode(stop="slow", delay_ms=25000)
        item.click(lambda label: label.startswith("Stop — "))
        line = self.program.wait_for_log("the stop's time-out", lambda m: m.startswith("tray: stop failed ("),
                                         timeout=25)[0]
        self.assertRegex(line, r"timed out after 15\d{3} milliseconds", line)

    def test_quit_from_the_menu_ends_the_program_and_releases_the_item(self):
        item = self.start_with_tray()
        item.click("Quit Kestrune")
        self.assertEqual(self.program.wait_for_exit(timeout=20), 0)
        wait_until(lambda: item.name in self.tray_host.unregistered(), 10, "the tray item to leave the bus")


NO_TRAY_HOST = "tray: no tray host shows the icon; closing the main window quits"


class NoTrayShowsTheIcon(TrayTestCase):
    TRAY_HOST = False  # no StatusNotifierWatcher and no XEmbed tray, as on a stock GNOME session

    def test_close_button_quits_when_nothing_shows_the_icon(self):
        main = self.start_program()
        self.wait_shown(main)
        x11.close_window(self.env, main)
        self.assertEqual(self.program.wait_for_exit(timeout=20), 0)
        messages = self.program.log_messages()
        self.assertEqual(messages.count(NO_TRAY_HOST), 1, messages)
        # The tray was built all the same: no set-up line says otherwise.
        self.assertFalse([m for m in messages if m.startswith("setup: ")], messages)

    def test_a_panel_that_starts_later_keeps_the_program_in_the_tray(self):
        from harness.tray import Watcher

        main = self.start_program()
        self.wait_shown(main)
        self.tray_host = Watcher(self.out_dir).start(self.env)  # ended by the teardown
        name, path = self.tray_host.wait_for_item()
        item = TrayItem(self.bus.address, name, path)
        wait_until(lambda: item.labels()[:2] == IDLE_TEXTS, 15, "the tray menu on the late panel")
        x11.close_window(self.env, main)
        self.wait_minimized(main)
        holds_for(lambda: self.program.main.poll() is None, 1.0, "the program running")
        self.assertNotIn(NO_TRAY_HOST, self.program.log_messages())
        item.click("Quit Kestrune")
        self.assertEqual(self.program.wait_for_exit(timeout=20), 0)


class KdeWatcher(TrayTestCase):
    TRAY_HOST = False  # each test starts its own stand-in of KDE's watcher

    def start_with_kde_watcher(self, *switches):
        from harness.tray import Watcher

        self.tray_host = Watcher(self.out_dir, *switches).start(self.env)  # ended by the teardown
        main = self.start_program()
        self.wait_shown(main)
        self.tray_host.wait_for_item()
        return main

    def test_close_button_quits_when_no_plasma_shell_runs(self):
        # KDE's watcher says a host is registered, but no shell's host is on the bus.
        main = self.start_with_kde_watcher("--kde")
        x11.close_window(self.env, main)
        self.assertEqual(self.program.wait_for_exit(timeout=20), 0)
        self.assertEqual(self.program.log_messages().count(NO_TRAY_HOST), 1)

    def test_close_button_keeps_the_program_in_the_tray_with_a_plasma_shell(self):
        main = self.start_with_kde_watcher("--kde-shell")
        x11.close_window(self.env, main)
        self.wait_minimized(main)
        holds_for(lambda: self.program.main.poll() is None, 1.0, "the program running")
        self.assertNotIn(NO_TRAY_HOST, self.program.log_messages())


class XEmbedFallback(TrayTestCase):
    TRAY_HOST = False  # no StatusNotifierWatcher: the icon must go to the XEmbed tray

    def test_icon_shows_in_trayer_and_a_left_click_shows_the_timer_window(self):
        panel = self.start_trayer()
        self.start_program()
        icon = wait_until(lambda: self.xembed_icon(panel), 20, "the tray icon inside trayer")
        x, y, width, height = x11.geometry(self.env, icon)

        def icon_drawn():
            return x11.area_is_drawn(self.screenshot("xembed-tray"), x, y, width, height)

        wait_until(icon_drawn, 15, "the tray icon to be drawn in the screenshot", interval=0.5)
        subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"],
                       env=self.env, check=True)
        self.wait_shown(self.wait_for_window(TIMER_TITLE))


if __name__ == "__main__":
    unittest.main()
