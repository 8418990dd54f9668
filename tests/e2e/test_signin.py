"""Sign-in through the system browser as a user meets it: the main window
reaches the identity provider, the user's browser opens on the service's
sign-in page instead, and the browser hands the one-time code back through
the loopback listener; or the code comes back as a "kestrune" link."""

import os
import re
import unittest
import urllib.error
import urllib.parse
import urllib.request

from harness import KestruneTestCase, wait_until
from harness import system_browser
from harness.waiting import holds_for
from harness import x11
from harness.devservice import MAIN_PAGE_PATH, PASSWORD

PROVIDER_ORIGIN = "http://127.0.0.3:3000"
SIGN_IN_URL = "http://localhost:3001/auth/oidc/login?target=desktop"
SESSION_ACCEPTED = "tray: session accepted for user "
SUCCESS_BODY = ("<!doctype html><meta charset=utf-8><title>Signed in</title><body style=\"font-family:system-ui;"
                "background:#0f172a;color:#f1f5f9;display:grid;place-items:center;height:100vh;margin:0\"><div "
                "style=\"text-align:center\"><h1>Signed in</h1><p style=\"color:#94a3b8\">Kestrune is ready \u2014 "
                "you can close this tab.</p></div>")


class SignInTestCase(KestruneTestCase):
    # What the test's browser is started with, and whether it signs in.
    BROWSER_PROGRAM = "/usr/bin/python3"
    BROWSER_SIGNS_IN = True

    def setUp(self):
        super().setUp()
        self.browser_dir = os.path.join(self.out_dir, "system-browser")
        system_browser.install(self.env, self.browser_dir, python=self.BROWSER_PROGRAM,
                               signs_in=self.BROWSER_SIGNS_IN)

    def wait_for_start_page(self):
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH)

    def wait_signed_in(self, since_event, since_request):
        """The main window's callback page exchanged the code; the tray follows the new session."""
        event = self.dev.wait_for_page_event("the callback page signed in", timeout=30, since=since_event,
                                             kind="callback", page="/auth/callback")
        self.assertTrue(event["ok"], event)
        user_id = event["userId"]
        self.program.wait_for_log("the session accepted", lambda m: m == SESSION_ACCEPTED + user_id, timeout=20)
        poll = self.dev.wait_for_request("a running-timer poll with the new token", since=since_request, timeout=30,
                                         method="GET", path="/api/v1/time-entries/timer/running",
                                         where=lambda r: r["auth"] == "valid")
        self.assertEqual(poll["query"], "userId=" + user_id)
        return event

    def assert_code_never_logged(self, code):
        self.assertGreater(len(code), 0)
        with open(self.program.log_path, encoding="utf-8") as log:
            text = log.read()
        self.assertNotIn(code, text)


class BrowserSignIn(SignInTestCase):
    def test_provider_page_hands_sign_in_to_the_browser_and_the_loopback_completes_it(self):
        self.start_program()
        self.wait_for_start_page()
        self.dev.act(MAIN_PAGE_PATH, {"type": "navigate", "url": "http://localhost:3000/login"}, host="localhost")
        self.dev.wait_for_page_event("the sign-in page loaded", kind="loaded", page="/login")
        seen_event = self.dev.last_page_event_seq()
        seen_request = self.dev.last_request_seq()

        # The user picks the identity provider on the sign-in page.
        self.assertTrue(self.dev.act("/login", {"type": "click", "target": "provider-sign-in"})["ok"])
        bounce = self.program.wait_for_log("the bounce", r"^bounce: main → browser, loopback on 127\.0\.0\.1:\d+$")
        port = int(bounce[0].rsplit(":", 1)[1])
        # The provider's page was reached. The main window is sent back to the
        # sign-in page, but the browser may finish first and send it on to the
        # callback before that page has loaded: only where it ends is certain.
        self.dev.wait_for_request("the provider's page", since=seen_request, method="GET", path="/signin",
                                  listener="provider", answered=False)

        # The system browser was opened once, on the sign-in URL with the port and a fresh state.
        visit = wait_until(lambda: system_browser.visits(self.browser_dir), 30, "the system browser's visit")[0]
        opened = visit["opened"]
        match = re.fullmatch(re.escape(SIGN_IN_URL) + r"&port=(\d+)&lstate=([0-9a-f]{32})", opened)
        self.assertIsNotNone(match, opened)
        self.assertEqual(int(match.group(1)), port)

        # The browser signed in and was sent to the loopback listener, which answered it.
        steps = visit["steps"]
        self.assertNotIn("error", steps[-1], steps)
        last = steps[-1]
        loopback = urllib.parse.urlsplit(last["url"])
        self.assertEqual((loopback.hostname, loopback.port), ("127.0.0.1", port))
        query = urllib.parse.parse_qs(loopback.query)
        self.assertEqual(query["state"], [match.group(2)])
        code = query["code"][0]
        self.assertEqual((last["status"], last["body"]), (200, SUCCESS_BODY))
        self.program.wait_for_log("the hand-off", lambda m: m == "loopback: hand-off received → main")

        # The main window ends on the callback page, signed in, and the tray polls with the new token.
        event = self.wait_signed_in(seen_event, seen_request)
        self.assertEqual(event["href"], "http://localhost:3000/auth/callback?code=" + code)
        self.assertEqual(len(system_browser.visits(self.browser_dir)), 1)
        self.assert_code_never_logged(code)

    def desktop_link(self):
        """Signs in as the browser would when no loopback listener was given: the "kestrune" link."""
        form = urllib.parse.urlencode({"email": "link@kestrune.test", "password": PASSWORD}).encode()
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), system_browser._NoRedirects())
        request = urllib.request.Request(SIGN_IN_URL.split("?")[0], data=form, method="POST")
        try:
            opener.open(request, timeout=10)
            self.fail("the sign-in did not redirect")
        except urllib.error.HTTPError as redirect:
            self.assertEqual(redirect.code, 303)
            link = redirect.headers["Location"]
        self.assertRegex(link, r"^kestrune://auth/callback\?code=[0-9a-f]+$")
        return link, link.split("code=", 1)[1]

    def test_kestrune_link_given_to_a_second_start_completes_the_sign_in(self):
        self.start_program()
        self.wait_for_start_page()
        seen_event = self.dev.last_page_event_seq()
        seen_request = self.dev.last_request_seq()
        link, code = self.desktop_link()

        self.assertEqual(self.program.run_to_end(link, timeout=30), 0)
        self.program.wait_for_log("the received link",
                                  lambda m: m == "deep-link received: kestrune://auth/callback?code=…")
        self.program.wait_for_log("the accepted code", lambda m: m == f"accepted code (len {len(code)}) → main")
        event = self.wait_signed_in(seen_event, seen_request)
        self.assertEqual(event["href"], "http://localhost:3000/auth/callback?code=" + code)
        self.assertEqual(system_browser.visits(self.browser_dir), [])
        self.assert_code_never_logged(code)

    def test_started_with_a_kestrune_link_signs_in_after_set_up(self):
        link, code = self.desktop_link()
        self.start_program(link)
        self.program.wait_for_log("the accepted code", lambda m: m == f"accepted code (len {len(code)}) → main",
                                  timeout=45)
        self.wait_signed_in(0, 0)
        self.assert_code_never_logged(code)


class SignInOnASlowNetwork(SignInTestCase):
    """The service's pages answer only after 8 s: the main window's way back
    to its sign-in page takes that long while the provider's page stays."""
    BROWSER_SIGNS_IN = False  # the user has not signed in in the browser yet

    def test_one_browser_tab_and_the_sign_in_page_says_where_to_go_on(self):
        self.start_program()
        self.wait_for_start_page()
        self.dev.act(MAIN_PAGE_PATH, {"type": "navigate", "url": "http://localhost:3000/login"}, host="localhost")
        self.dev.wait_for_page_event("the sign-in page loaded", kind="loaded", page="/login")
        self.dev.set_mode(pages="slow", delay_ms=8000)
        seen_event = self.dev.last_page_event_seq()
        self.assertTrue(self.dev.act("/login", {"type": "click", "target": "provider-sign-in"})["ok"])
        self.program.wait_for_log("the bounce", r"^bounce: main → browser, loopback on 127\.0\.0\.1:\d+$")
        # Past the 5 s spacing while the sign-in page is held back: still one hand-off.
        holds_for(lambda: self.program.count_log(r"^bounce: ") == 1 and len(system_browser.openings(self.browser_dir))
                  <= 1, 6.5, "one hand-off while the way back to the sign-in page loads")

        # The window ends on its sign-in page, which says where sign-in goes on.
        event = self.dev.wait_for_page_event("the sign-in page's sign-in event", timeout=40, since=seen_event,
                                             kind="signin", page="/login")
        self.assertEqual(event["href"], "http://localhost:3000/login")
        self.assertEqual((event["detail"], event["keys"]), ({"browser": "opened"}, ["browser"]))
        self.assertEqual(event["shown"], "Continue signing in in your browser\u2026")
        shown = self.dev.act("/login", {"type": "text", "target": "browser-sign-in"})
        self.assertEqual(shown["value"], "Continue signing in in your browser\u2026")
        print("sign-in page:", self.screenshot("sign-in-page"))
        # One sign-in, one browser tab.
        self.assertEqual(self.program.count_log(r"^bounce: "), 1)
        self.assertEqual(len(system_browser.openings(self.browser_dir)), 1)
        self.assertEqual(len([e for e in self.dev.page_events(seen_event) if e.get("kind") == "signin"]), 1)


class SignInWhileTheWayBackIsSlow(SignInTestCase):
    """While the main window's way back to its sign-in page takes 8 s, the
    provider's page it was on stays shown and alive: the user may type into
    its form, or the page may move on by itself. Neither is a new sign-in."""
    BROWSER_SIGNS_IN = False

    def to_the_provider_on_slow_pages(self):
        main = self.start_program()
        self.wait_for_start_page()
        self.dev.act(MAIN_PAGE_PATH, {"type": "navigate", "url": "http://localhost:3000/login"}, host="localhost")
        self.dev.wait_for_page_event("the sign-in page loaded", kind="loaded", page="/login")
        self.dev.set_mode(pages="slow", delay_ms=8000)
        seen = (self.dev.last_page_event_seq(), self.dev.last_request_seq())
        self.assertTrue(self.dev.act("/login", {"type": "click", "target": "provider-sign-in"})["ok"])
        self.program.wait_for_log("the bounce", r"^bounce: main → browser, loopback on 127\.0\.0\.1:\d+$")
        return main, seen

    def one_hand_off(self, seconds, what):
        holds_for(lambda: self.program.count_log(r"^bounce: ") == 1 and len(system_browser.openings(self.browser_dir))
                  <= 1, seconds, what)

    def test_the_user_signs_in_on_the_providers_form_still_shown(self):
        main, (seen_event, seen_request) = self.to_the_provider_on_slow_pages()
        # The user types the password into the provider's form and sends it.
        x11.activate_window(self.env, main)
        x11.press_keys(self.env, "Tab", "Tab", "d", "e", "v", "Return")
        self.dev.wait_for_request("the provider's form sent", since=seen_request, method="POST", path="/signin",
                                  listener="provider", answered=False)
        # Past several 5 s spacings and the 8 s the pages take: still one hand-off.
        self.one_hand_off(20, "one hand-off while the user signs in on the provider's page")
        # The form's answer went on to the service's callback page, off the provider's pages.
        self.dev.wait_for_page_event("the callback page", timeout=30, since=seen_event, kind="callback",
                                     page="/auth/callback")
        self.assertEqual(self.program.count_log(r"^bounce: "), 1)
        self.assertEqual(len(system_browser.openings(self.browser_dir)), 1)

    def test_a_provider_page_that_moves_on_by_itself(self):
        self.dev.set_mode(provider="navigates")
        _main, (seen_event, seen_request) = self.to_the_provider_on_slow_pages()
        self.dev.wait_for_request("the provider's next page", since=seen_request, method="GET", path="/signin/next",
                                  listener="provider", answered=False)
        self.one_hand_off(15, "one hand-off while the provider's page moves on")
        # Sent home again, the window ends on its sign-in page, which says where sign-in goes on.
        event = self.dev.wait_for_page_event("the sign-in page's sign-in event", timeout=40, since=seen_event,
                                             kind="signin", page="/login")
        self.assertEqual(event["shown"], "Continue signing in in your browser\u2026")
        self.assertEqual(self.program.count_log(r"^bounce: "), 1)
        self.assertEqual(len(system_browser.openings(self.browser_dir)), 1)


class SignInWithoutABrowser(SignInTestCase):
    """A desktop where no program opens web links: the system's data
    directories as they are, but without their desktop entries."""

    def setUp(self):
        super().setUp()
        os.remove(os.path.join(self.env["XDG_DATA_HOME"], "applications", system_browser.ENTRY))
        share = os.path.join(self.tmp, "share-without-applications")
        os.makedirs(share)
        for name in os.listdir("/usr/share"):
            if name != "applications":
                os.symlink(os.path.join("/usr/share", name), os.path.join(share, name))
        self.env["XDG_DATA_DIRS"] = share

    def test_the_user_is_told_in_a_dialog_and_on_the_sign_in_page(self):
        self.start_program()
        self.wait_for_start_page()
        self.dev.act(MAIN_PAGE_PATH, {"type": "navigate", "url": "http://localhost:3000/login"}, host="localhost")
        self.dev.wait_for_page_event("the sign-in page loaded", kind="loaded", page="/login")
        seen_event = self.dev.last_page_event_seq()
        self.assertTrue(self.dev.act("/login", {"type": "click", "target": "provider-sign-in"})["ok"])
        failed = self.program.wait_for_log("the browser's failure", r"^bounce: the browser could not be opened \(.+\)$")
        error = failed[0][len("bounce: the browser could not be opened ("):-1]

        dialog = wait_until(lambda: next(iter(self.shown_windows("Kestrune")), None), 20, "the dialog")
        print("dialog:", self.screenshot("browser-failed-dialog"))
        event = self.dev.wait_for_page_event("the sign-in page's sign-in event", timeout=30, since=seen_event,
                                             kind="signin", page="/login")
        self.assertEqual(event["detail"], {"browser": "failed", "error": error})
        self.assertEqual(event["shown"], f"Your browser could not be opened to sign in ({error}).")
        self.assertEqual(system_browser.openings(self.browser_dir), [])
        x11.activate_window(self.env, dialog)
        wait_until(lambda: x11.active_window(self.env) == dialog, 10, "the dialog to have the focus")
        x11.press_keys(self.env, "Return")
        wait_until(lambda: not self.shown_windows("Kestrune"), 10, "the dialog to close")


if __name__ == "__main__":
    unittest.main()
