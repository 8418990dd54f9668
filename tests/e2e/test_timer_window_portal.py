"""The timer window's shortcut on a Wayland session: bound through the
desktop's GlobalShortcuts portal (Debian's real front end, the test's own back
end), and what the user is told where the desktop has no portal. The program
still draws on the test's X display; only its session says Wayland."""

import os

from harness import KestruneTestCase, wait_until
from harness import x11
from harness.case import TIMER_TITLE
from harness.devservice import MAIN_PAGE_PATH
from harness.portal import ShortcutsPortal
from harness.waiting import holds_for

NO_WAY = "this desktop offers no global shortcuts to programs ("
NO_WAY_ADVICE = "); use 'kestrune --show-timer' from the desktop's own shortcut settings"


class WaylandCase(KestruneTestCase):
    def setUp(self):
        super().setUp()
        self.env["XDG_SESSION_TYPE"] = "wayland"

    def start_with_page(self):
        main = self.start_program()
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH,
                                     host="localhost")
        return main

    def set_prefs(self, **args):
        return self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_popover_prefs", args)

    def prefs(self):
        return self.dev.invoke(MAIN_PAGE_PATH, "desktop_popover_prefs")["value"]

    def prefs_file(self):
        with open(self.program.config_file("popover-prefs.json"), encoding="utf-8") as file:
            return file.read()

    def store_shortcut(self, shortcut):
        os.makedirs(self.program.config_dir, exist_ok=True)
        with open(self.program.config_file("popover-prefs.json"), "w", encoding="utf-8") as file:
            file.write('{"alwaysOnTop":false,"shortcut":"%s"}' % shortcut)

    def timer_shown(self):
        return self.shown_windows(TIMER_TITLE) != []


class ThroughThePortal(WaylandCase):
    def setUp(self):
        super().setUp()
        self.portal = ShortcutsPortal(self.tmp, self.out_dir)
        self.addCleanup(self.portal.stop)
        self.portal.start(self.env)

    def press_and_see_the_timer_window(self, session):
        self.assertFalse(self.timer_shown())
        self.portal.press(session)
        timer = self.wait_for_window(TIMER_TITLE)
        self.wait_shown(timer)
        return timer

    def test_the_trigger_asked_for_a_press_and_a_changed_preference_on_a_new_session(self):
        self.start_with_page()
        result = self.set_prefs(shortcut="Ctrl+Shift+T", setShortcut=True)
        self.assertEqual(result.get("value"), {"alwaysOnTop": False, "alwaysOnTopApplies": True,
                                               "shortcut": "CTRL+SHIFT+T", "shortcutError": None}, result)
        [bind] = self.portal.wait_for_binds(1)
        self.assertEqual(bind["shortcuts"], [{"id": "show-timer", "description": "Show the timer window",
                                              "preferred_trigger": "CTRL+SHIFT+t"}])
        [session] = self.portal.sessions()
        # Started in no app-*.scope unit, the program has no app id; Plasma 5.27
        # takes the shortcuts when the session is created.
        self.assertEqual(session, {"session": bind["session"], "app": "", "shortcuts": bind["shortcuts"]})
        self.program.wait_for_log("the trigger the desktop gave", r"^shortcut: the desktop bound CTRL\+SHIFT\+T "
                                  r"to CTRL\+SHIFT\+t$")

        timer = self.press_and_see_the_timer_window(bind["session"])
        x11.close_window(self.env, timer)
        self.wait_hidden(timer)

        # Another shortcut: a new session binds it, the old one is closed.
        result = self.set_prefs(shortcut="Win+Option+F5", setShortcut=True)
        self.assertEqual(result.get("value", {}).get("shortcut"), "ALT+SUPER+F5", result)
        first, second = self.portal.wait_for_binds(2)
        self.assertNotEqual(second["session"], first["session"])
        self.assertEqual([s["preferred_trigger"] for s in second["shortcuts"]], ["ALT+LOGO+F5"])
        wait_until(lambda: first["session"] in self.portal.closed(), 10, "the first session to be closed")
        self.assertNotIn(second["session"], self.portal.closed())

        # The old session's shortcut no longer shows anything; the new one does.
        self.portal.press(first["session"])
        holds_for(lambda: not self.timer_shown(), 1.5, "the timer window staying hidden")
        self.portal.press(second["session"])
        self.wait_shown(timer)

        # The desktop gives the shortcut other keys: the log says which.
        self.portal.change(second["session"], "CTRL+ALT+k")
        self.program.wait_for_log("the desktop's new keys",
                                  r"^shortcut: the desktop changed ALT\+SUPER\+F5 to CTRL\+ALT\+k$")

    def test_a_refusal_is_reported_and_the_shortcut_before_it_keeps_working(self):
        self.start_with_page()
        self.assertTrue(self.set_prefs(shortcut="ctrl+shift+t", setShortcut=True)["ok"])
        [first] = self.portal.wait_for_binds(1)

        for how, reason in (("refuse", "the desktop refused the shortcut"),
                            ("decline", "the desktop's shortcut request was declined"),
                            ("bind-none", "the desktop did not bind it")):
            self.portal.answer(how)
            result = self.set_prefs(shortcut="Ctrl+Alt+K", setShortcut=True)
            self.assertEqual((result["ok"], result.get("error")),
                             (False, f"Couldn't register ALT+CTRL+K ({reason}). It may be in use by another app."),
                             result)
            # The refused session is not kept.
            refused = self.portal.binds()[-1]
            wait_until(lambda: refused["session"] in self.portal.closed(), 10, "the refused session to be closed")
        self.assertEqual(self.prefs_file(), '{"alwaysOnTop":false,"shortcut":"CTRL+SHIFT+T"}')
        prefs = self.prefs()
        self.assertEqual((prefs["shortcut"], prefs["shortcutError"]), ("CTRL+SHIFT+T", None))
        self.assertNotIn(first["session"], self.portal.closed())
        self.press_and_see_the_timer_window(first["session"])

        # The desktop may bind it to keys of its own choice: the log says which.
        self.portal.answer("assign:CTRL+ALT+j")
        self.assertEqual(self.set_prefs(shortcut="Ctrl+Alt+K", setShortcut=True).get("value", {}).get("shortcut"),
                         "ALT+CTRL+K")
        self.program.wait_for_log("the keys the desktop chose", r"^shortcut: the desktop bound ALT\+CTRL\+K to "
                                  r"CTRL\+ALT\+j$")

    def test_the_portal_stopped_and_started_again_binds_the_stored_shortcut_again(self):
        self.store_shortcut("CTRL+SHIFT+T")
        self.start_with_page()
        [first] = self.portal.wait_for_binds(1)
        self.assertEqual([s["preferred_trigger"] for s in first["shortcuts"]], ["CTRL+SHIFT+t"])

        self.portal.stop_front_end()
        self.program.wait_for_log("the portal gone", r"^shortcut: the desktop's portal went away; ")
        self.portal.start_front_end()
        first, second = self.portal.wait_for_binds(2)
        self.assertNotEqual(second["session"], first["session"])
        self.assertEqual(second["shortcuts"], first["shortcuts"])
        self.press_and_see_the_timer_window(second["session"])
        self.assertEqual(self.prefs()["shortcutError"], None)

        # At quit the program closes its session itself.
        self.portal.watch_session_closes()
        self.program.stop()
        wait_until(self.portal.session_close_calls, 10, "a Session.Close call")
        self.assertEqual(self.portal.session_close_calls(), [second["session"]])


class WithoutAPortal(WaylandCase):
    def setUp(self):
        super().setUp()
        # The bus may start the portal's front end (where it is installed), as
        # on a desktop whose portal has no back end for shortcuts: it is given
        # an empty folder of back ends, whatever this machine has installed.
        import dbus  # Debian's python3-dbus

        no_backends = os.path.join(self.tmp, "no-portals")
        os.makedirs(no_backends)
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                       "org.freedesktop.DBus").UpdateActivationEnvironment({"XDG_DESKTOP_PORTAL_DIR": no_backends})
        bus.close()

    def test_the_log_says_so_once_and_the_settings_page_shows_it(self):
        self.store_shortcut("CTRL+SHIFT+T")
        self.start_with_page()
        [line] = self.program.wait_for_log("no way for shortcuts", lambda m: m.startswith("shortcut: " + NO_WAY))
        self.assertTrue(line.endswith(NO_WAY_ADVICE), line)
        error = self.prefs()["shortcutError"]
        self.assertTrue(error.startswith("Couldn't register CTRL+SHIFT+T (" + NO_WAY), error)
        self.assertIn(NO_WAY_ADVICE + ")", error)

        result = self.set_prefs(shortcut="Ctrl+Alt+K", setShortcut=True)
        self.assertFalse(result["ok"], result)
        self.assertIn(NO_WAY, result["error"])
        self.assertEqual(self.program.count_log(lambda m: m.startswith("shortcut: " + NO_WAY)), 1)
        self.assertEqual(self.prefs_file(), '{"alwaysOnTop":false,"shortcut":"CTRL+SHIFT+T"}')
