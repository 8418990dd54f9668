"""The web page bridge in the real WebKitGTK: desktop commands from trusted
and untrusted pages, the injected globals, zoom, main-window activation and
the timer window's command channel."""

import json
import os
import unittest

from harness import KestruneTestCase, wait_until
from harness import x11
from harness.case import TIMER_TITLE
from harness.devservice import MAIN_PAGE_PATH, TIMER_PAGE_PATH, UNTRUSTED_HOST, UNTRUSTED_ORIGIN
from harness.waiting import holds_for

VERSION = "0.4.32"
REFUSED = " refused for a page that isn't Kestrune"

# Command, log label, refusal text (the untrusted copy must get exactly these).
GUARDED_COMMANDS = [
    ("desktop_show_popover", "popover: show", "The timer can only be opened from Kestrune itself."),
    ("desktop_popover_prefs", "popover: prefs", "Timer settings can only be read from Kestrune itself."),
    ("desktop_set_popover_prefs", "popover: set prefs", "Timer settings can only be changed from Kestrune itself."),
    ("desktop_update_status", "updater: status", "Updates can only be started from Kestrune itself."),
    ("desktop_check_update", "updater: page check", "Updates can only be checked from Kestrune itself."),
    ("desktop_install_update", "updater: install", "Updates can only be started from Kestrune itself."),
]

NOT_LANDED = "not landed yet: {}"


class BridgeTestCase(KestruneTestCase):
    def start_with_page(self, *args):
        """Starts the program and waits until the main window's start page runs."""
        main = self.start_program(*args)
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH,
                                     host="localhost")
        return main

    def page_state(self, page, host=None, until=lambda state: state["versionSet"], what="the version global"):
        """The page's view of what the shell put into it, once `until` holds."""
        def state():
            result = self.dev.act(page, {"type": "report"}, host=host)
            return result["value"] if until(result["value"]) else None

        return wait_until(state, 20, f"{what} on {page}", interval=0.3)

    def go_untrusted(self, path=MAIN_PAGE_PATH):
        """Navigates the main window to the untrusted copy of a page (127.0.0.2)."""
        self.dev.act(MAIN_PAGE_PATH, {"type": "navigate", "url": UNTRUSTED_ORIGIN + path}, host="localhost")
        self.dev.wait_for_page_event("the untrusted copy loaded", kind="loaded", page=path, host=UNTRUSTED_HOST)

    def show_timer_window(self):
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_show_popover")
        self.assertTrue(result["ok"], result)
        timer = self.wait_for_window(TIMER_TITLE)
        self.wait_shown(timer)
        return timer


class DesktopCommands(BridgeTestCase):
    def test_timer_settings_answer_with_the_defaults(self):
        self.start_with_page()
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_popover_prefs")
        self.assertTrue(result["ok"], result)
        self.assertEqual(result["value"],
                         {"alwaysOnTop": False, "alwaysOnTopApplies": True, "shortcut": None, "shortcutError": None})
        self.assertEqual(self.program.count_log(REFUSED), 0)

    def test_update_status_answers_with_the_running_version(self):
        self.start_with_page()
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_update_status")
        self.assertTrue(result["ok"], result)
        self.assertEqual(result["value"], {"current": VERSION, "available": None})
        self.assertEqual(self.program.count_log(REFUSED), 0)

    def test_answers_keep_their_members_in_order_call_after_call(self):
        # The page builds each answer's object itself; it sees the members in
        # the order the program wrote them, on every call, not by chance.
        self.start_with_page()
        expected = {"desktop_popover_prefs": ["alwaysOnTop", "alwaysOnTopApplies", "shortcut", "shortcutError"],
                    "desktop_update_status": ["current", "available"]}
        seen = []
        for _ in range(20):
            for command, keys in expected.items():
                result = self.dev.invoke(MAIN_PAGE_PATH, command)
                self.assertTrue(result["ok"], result)
                seen.append((command, list(result["value"])))
        wrong = [(command, keys) for command, keys in seen if keys != expected[command]]
        self.assertEqual(wrong, [], f"{len(wrong)} of {len(seen)} answers came in another order")

    def test_show_popover_shows_the_timer_window(self):
        self.start_with_page()
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_show_popover")
        self.assertEqual((result["ok"], result.get("value")), (True, None), result)
        self.wait_shown(self.wait_for_window(TIMER_TITLE))

    def test_untrusted_copy_gets_the_refusals_and_one_log_line_each(self):
        self.start_with_page()
        self.go_untrusted()
        for command, label, refusal in GUARDED_COMMANDS:
            with self.subTest(command=command):
                result = self.dev.invoke(MAIN_PAGE_PATH, command, host=UNTRUSTED_HOST)
                self.assertEqual((result["ok"], result.get("error")), (False, refusal), result)
                self.program.wait_for_log(label + REFUSED, lambda m, label=label: m == label + REFUSED, timeout=10)
        for _command, label, _refusal in GUARDED_COMMANDS:
            self.assertEqual(self.program.count_log(lambda m, label=label: m == label + REFUSED), 1, label)
        # Nothing happened: the timer window stays hidden.
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])

    def test_session_push_from_an_untrusted_page_resolves_to_null(self):
        self.start_with_page()
        self.go_untrusted()
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_session",
                                 {"token": "t" * 20, "userId": "0" * 36, "companyId": ""}, host=UNTRUSTED_HOST)
        self.assertEqual((result["ok"], result.get("value")), (True, None), result)

    def test_unknown_names_and_wrong_argument_types_are_rejected(self):
        self.start_with_page()
        for command, args in (("DESKTOP_SHOW_POPOVER", {}), ("desktop_show_popover_now", {}),
                              ("desktop_set_popover_prefs", {"alwaysOnTop": "yes"}),
                              ("desktop_set_popover_prefs", {"shortcut": 5, "setShortcut": True})):
            with self.subTest(command=command, args=args):
                result = self.dev.invoke(MAIN_PAGE_PATH, command, args)
                self.assertFalse(result["ok"], result)
                self.assertTrue(result.get("error"), result)
        self.assertEqual(self.program.count_log(REFUSED), 0)
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])
        # The rejected preference change wrote nothing.
        with self.assertRaises(FileNotFoundError):
            open(self.program.config_file("popover-prefs.json"), encoding="utf-8").close()


class ProvisionalLoad(BridgeTestCase):
    """A window shows a page of another origin and the program itself loads a
    page of the service into it: until the new document commits, the old page
    still runs, and it must keep its own (untrusted) standing."""

    ATTACKER_SESSION = {"token": "attacker-token-0123456789", "userId": "00000000-0000-0000-0000-000000000000",
                        "companyId": ""}
    PUSH_REFUSED = "tray: session push refused, origin " + UNTRUSTED_HOST
    SHOW_REFUSED = "popover: show" + REFUSED

    def test_the_old_page_is_refused_while_the_service_page_loads(self):
        self.start_with_page()
        self.go_untrusted()
        # The untrusted page calls on its own, every 250 ms (its own requests
        # stall during the load; its scripts do not).
        for command, args in (("desktop_set_session", self.ATTACKER_SESSION), ("desktop_show_popover", {})):
            self.dev.act(MAIN_PAGE_PATH, {"type": "invoke-every", "command": command, "args": args, "ms": 250},
                         host=UNTRUSTED_HOST)
        self.program.wait_for_log("the first refusals", lambda m: m == self.SHOW_REFUSED, timeout=10)

        # The timer window's command has the program load the settings page
        # into the main window; the page is held back, so the load stays provisional.
        self.dev.set_mode(pages="slow", delay_ms=60000)
        seen = self.dev.last_request_seq()
        self.dev.act(TIMER_PAGE_PATH, {"type": "hash", "value": "#__cmd__:open-settings"})
        self.dev.wait_for_request("the program's load of the settings page", since=seen, method="GET",
                                  path="/settings", listener="pages", answered=False)
        during = len(self.program.log_messages())
        for line in (self.PUSH_REFUSED, self.SHOW_REFUSED):
            self.program.wait_for_log(f"{line!r} during the load", lambda m, line=line: m == line, count=4,
                                      after=during, timeout=15)
        self.assertEqual(self.program.count_log("tray: session accepted"), 0)
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])
        self.assertEqual([r["status"] for r in self.dev.requests(seen) if r["path"] == "/settings"], [0],
                         "the settings page must still be loading")

        # Once the settings page is there, it is the service's page.
        self.dev.set_mode(pages="normal")
        self.dev.wait_for_page_event("the settings page loaded", timeout=30, kind="loaded", page="/settings",
                                     host="localhost")
        self.page_state("/settings", host="localhost", until=lambda s: s["capsSet"], what="the capabilities")


class ShellPageApi(BridgeTestCase):
    """The shell's own page operations through the real bridge: only pages of
    the service's https origin may call them, so the development pages (and
    the untrusted copy) get none."""

    OPERATIONS = [("window.innerSize", {}), ("window.title", {}), ("monitor.all", {}),
                  ("system.open", {"url": "https://example.com/"}), ("window.toggleMaximize", {}),
                  ("window.setSize", {"width": 10, "height": 10}), ("window.close", {})]

    def call(self, operation, args, host):
        return self.dev.act(MAIN_PAGE_PATH, {"type": "shell-call", "operation": operation, "args": args}, host=host)

    def test_development_and_untrusted_pages_get_no_operation(self):
        main = self.start_with_page()
        self.wait_shown(main)
        size = x11.geometry(self.env, main)[2:]
        for host in ("localhost", UNTRUSTED_HOST):
            if host == UNTRUSTED_HOST:
                self.go_untrusted()
            for operation, args in self.OPERATIONS:
                with self.subTest(host=host, operation=operation):
                    result = self.call(operation, args, host)
                    self.assertEqual((result["ok"], result.get("error")), (False, "not allowed"), result)
        # Nothing was done on the pages' behalf.
        self.assertEqual(x11.geometry(self.env, main)[2:], size)
        self.assertFalse({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} & x11.net_wm_state(self.env, main))
        self.assertTrue(x11.is_shown(self.env, main))


class InjectedScripts(BridgeTestCase):
    def test_version_global_on_every_page(self):
        self.start_with_page()
        for page, host in ((MAIN_PAGE_PATH, "localhost"), (TIMER_PAGE_PATH, None)):
            with self.subTest(page=page):
                self.assertEqual(self.page_state(page, host=host)["version"], VERSION)
        self.go_untrusted()
        self.assertEqual(self.page_state(MAIN_PAGE_PATH, host=UNTRUSTED_HOST)["version"], VERSION)

    def test_capabilities_only_on_trusted_pages(self):
        self.start_with_page()
        # The global may be set before the page's own scripts listen for the
        # event; the next load notification dispatches it again.
        main = self.page_state(MAIN_PAGE_PATH, host="localhost", until=lambda s: s["capsSet"] and s["shellEvents"],
                               what="the capabilities and the kestrune:shell event")
        self.assertEqual(main["caps"], {"resize": True, "print": True})
        timer = self.page_state(TIMER_PAGE_PATH, until=lambda s: s["capsSet"], what="the capabilities")
        self.assertEqual(timer["caps"], {"resize": True, "print": True})

        self.go_untrusted()
        self.page_state(MAIN_PAGE_PATH, host=UNTRUSTED_HOST)
        holds_for(lambda: not self.page_state(MAIN_PAGE_PATH, host=UNTRUSTED_HOST)["capsSet"], 1.5,
                  "no capabilities on the untrusted page")
        self.assertFalse(self.page_state(MAIN_PAGE_PATH, host=UNTRUSTED_HOST)["sessionPush"])

    def test_trusted_pages_get_the_session_push_script(self):
        self.start_with_page()
        state = self.page_state(MAIN_PAGE_PATH, host="localhost", until=lambda s: s["sessionPush"],
                                what="the session-push script")
        self.assertTrue(state["sessionPush"])


class Zoom(BridgeTestCase):
    def test_keyboard_zoom_writes_zoom_json_and_zooms_the_page(self):
        main = self.start_with_page()
        self.wait_shown(main)
        width_at_100 = self.page_state(MAIN_PAGE_PATH, host="localhost")["innerWidth"]
        zoom_file = self.program.config_file("zoom.json")

        def read_zoom():
            with open(zoom_file, encoding="utf-8") as f:
                return f.read()

        # Each step starts from the saved value.
        for keys, expected in (("ctrl+plus", '{"factor":1.1}'), ("ctrl+equal", '{"factor":1.2000000000000002}'),
                               ("ctrl+0", '{"factor":1}'), ("ctrl+minus", '{"factor":0.9}')):
            with self.subTest(keys=keys):
                x11.activate_window(self.env, main)
                x11.press_keys(self.env, keys)
                wait_until(lambda expected=expected: read_zoom() == expected, 10, f"zoom.json to read {expected}")
        x11.activate_window(self.env, main)
        x11.press_keys(self.env, "ctrl+plus")
        wait_until(lambda: read_zoom() == '{"factor":1}', 10, "zoom.json back at 1")
        x11.press_keys(self.env, "ctrl+plus")
        wait_until(lambda: read_zoom() == '{"factor":1.1}', 10, "zoom.json at 1.1")
        zoomed = self.page_state(MAIN_PAGE_PATH, host="localhost",
                                 until=lambda s: s["innerWidth"] < width_at_100, what="the page to zoom in")
        self.assertAlmostEqual(zoomed["innerWidth"], width_at_100 / 1.1, delta=3)

    def test_saved_zoom_is_applied_at_start(self):
        os.makedirs(self.program.config_dir, exist_ok=True)
        with open(self.program.config_file("zoom.json"), "w", encoding="utf-8") as f:
            json.dump({"factor": 1.25}, f)
        self.start_with_page()
        state = self.page_state(MAIN_PAGE_PATH, host="localhost", until=lambda s: s["innerWidth"] < 1100,
                                what="the saved zoom")
        self.assertAlmostEqual(state["innerWidth"], 1280 / 1.25, delta=3)


class Activation(BridgeTestCase):
    def test_second_start_restores_and_refreshes_the_main_window(self):
        main = self.start_with_page()
        self.wait_shown(main)
        x11.minimize_window(self.env, main)
        self.wait_minimized(main)
        seen = self.dev.last_page_event_seq()
        self.assertEqual(self.program.run_to_end(timeout=30), 0)
        self.wait_shown(main)
        self.dev.wait_for_page_event("the start page's refresh hook", since=seen, kind="refresh", page=MAIN_PAGE_PATH)
        wait_until(lambda: x11.active_window(self.env) == main, 10, "the main window to have the focus")


class CommandChannel(BridgeTestCase):
    def test_open_settings_brings_the_main_window_to_settings_and_hides_the_timer_window(self):
        main = self.start_with_page()
        timer = self.show_timer_window()
        seen = self.dev.last_request_seq()
        self.dev.act(TIMER_PAGE_PATH, {"type": "click", "target": "cmd-open-settings"})
        self.dev.wait_for_request("GET /settings in the main window", since=seen, method="GET", path="/settings",
                                  listener="pages")
        self.wait_hidden(timer)
        self.wait_shown(main)
        self.dev.wait_for_page_event("the settings page loaded", kind="loaded", page="/settings")
        self.page_state(TIMER_PAGE_PATH, until=lambda s: "__cmd__" not in s["hash"], what="the fragment cleared")

    def test_only_exact_commands_act_and_every_fragment_is_cleared(self):
        self.start_with_page()
        timer = self.show_timer_window()
        for fragment in ("#__cmd__:HIDE", "#__cmd__:hide ", "#__cmd__:resize:320x480", "#__cmd__:nonsense"):
            with self.subTest(fragment=fragment):
                self.dev.act(TIMER_PAGE_PATH, {"type": "hash", "value": fragment})
                self.page_state(TIMER_PAGE_PATH, until=lambda s: "__cmd__" not in s["hash"],
                                what=f"{fragment} to be cleared")
                self.assertTrue(x11.is_shown(self.env, timer))
        self.dev.act(TIMER_PAGE_PATH, {"type": "click", "target": "cmd-hide"})
        self.wait_hidden(timer)

    def test_open_main_activates_the_main_window(self):
        main = self.start_with_page()
        x11.minimize_window(self.env, main)
        self.wait_minimized(main)
        timer = self.show_timer_window()
        self.dev.act(TIMER_PAGE_PATH, {"type": "click", "target": "cmd-open-main"})
        self.wait_shown(main)
        self.wait_hidden(timer)

    def test_quit_ends_the_program_with_0(self):
        self.start_with_page()
        self.dev.act(TIMER_PAGE_PATH, {"type": "click", "target": "cmd-quit"})
        self.assertEqual(self.program.wait_for_exit(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
