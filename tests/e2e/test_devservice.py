"""The dev service keeps the API contract the program relies on (paths, JSON
keys, the Bearer check), its test switches do what the other tests assume, and
it never listens beyond loopback or shares its ports."""

import datetime
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

from harness import devservice_path
from harness.devservice import API_BASE, CONTROL, DevService, http

RUNNING = "/time-entries/timer/running"


class DevServiceCase(unittest.TestCase):
    def setUp(self):
        if not os.access(devservice_path(), os.X_OK):
            self.fail(f"kestrune_devservice is not built: {devservice_path()}")
        self.logs = tempfile.mkdtemp(prefix="kestrune-devservice-")
        self.addCleanup(shutil.rmtree, self.logs, True)
        self.dev = DevService(devservice_path(), self.logs)
        self.addCleanup(self.dev.stop)
        self.dev.start(dict(os.environ))
        self.session = self.dev.sign_in("ada@kestrune.test")

    def running(self, token=None, user_id=None):
        user = self.session["userId"] if user_id is None else user_id
        headers = {} if token is False else {"Authorization": "Bearer " + (token or self.session["token"])}
        return http("GET", f"{API_BASE}{RUNNING}?userId={user}", headers=headers)


class Api(DevServiceCase):
    def test_running_timer_start_and_stop(self):
        idle = self.running()
        self.assertEqual(idle.status, 200)
        body = idle.json()
        self.assertIsNone(body["timer_started_at"])
        self.assertIsNone(body["project_name"])
        self.assertEqual(body["hours"], 0)

        before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        self.dev.start_timer(self.session, "Acme", hours=1.5)
        body = self.running().json()
        started = datetime.datetime.fromisoformat(body["timer_started_at"].replace("Z", "+00:00"))
        self.assertGreaterEqual(started, before)
        self.assertEqual((body["project_name"], body["hours"]), ("Acme", 1.5))
        self.assertEqual(self.dev.api("POST", "/time-entries/timer/start", self.session,
                                      {"userId": self.session["userId"], "projectName": "Other"}).status, 409)

        stop = {"userId": self.session["userId"]}
        self.assertEqual(self.dev.api("POST", "/time-entries/timer/stop", self.session, stop).status, 200)
        self.assertIsNone(self.running().json()["timer_started_at"])
        self.assertEqual(self.dev.api("POST", "/time-entries/timer/stop", self.session, stop).status, 404)

    def test_a_timer_without_a_project_has_a_null_project_name(self):
        self.dev.start_timer(self.session, None)
        self.assertIsNone(self.running().json()["project_name"])

    def test_credentials_are_checked(self):
        other = self.dev.sign_in("bob@kestrune.test")
        cases = [
            ("no header", dict(token=False), 401),
            ("unknown token", dict(token="f" * 64), 401),
            ("another user's id", dict(user_id=other["userId"]), 403),
            ("no user id", dict(user_id=""), 400),
        ]
        for name, kwargs, status in cases:
            with self.subTest(name):
                self.assertEqual(self.running(**kwargs).status, status)
        wrong = http("POST", f"{API_BASE}/auth/login", {"email": "ada@kestrune.test", "password": "nope"})
        self.assertEqual(wrong.status, 401)
        # The same email always gets the same user id; tokens differ.
        again = self.dev.sign_in("ada@kestrune.test")
        self.assertEqual(again["userId"], self.session["userId"])
        self.assertNotEqual(again["token"], self.session["token"])
        self.assertRegex(again["userId"], r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")

    def test_sign_out_ends_the_token(self):
        self.assertEqual(self.dev.api("POST", "/auth/logout", self.session).status, 204)
        self.assertEqual(self.running().status, 401)

    def test_sign_in_codes_are_exchanged_once(self):
        code = self.dev.sign_in_code("cleo@kestrune.test")["code"]
        first = http("POST", f"{API_BASE}/auth/exchange", {"code": code})
        self.assertEqual(first.status, 200)
        self.assertEqual(http("POST", f"{API_BASE}/auth/exchange", {"code": code}).status, 400)
        self.assertEqual(self.running(token=first.json()["token"], user_id=first.json()["userId"]).status, 200)

    def test_cors_allows_both_page_copies_only(self):
        for origin, allowed in (("http://localhost:3000", True), ("http://127.0.0.2:3000", True),
                                ("http://evil.test", False), ("http://localhost:3001", False)):
            with self.subTest(origin=origin):
                answer = subprocess.run(
                    ["curl", "-s", "-i", "--noproxy", "*", "-X", "OPTIONS", f"{API_BASE}/time-entries/timer/stop",
                     "-H", f"Origin: {origin}", "-H", "Access-Control-Request-Method: POST",
                     "-H", "Access-Control-Request-Headers: authorization, content-type"],
                    capture_output=True, text=True, timeout=10).stdout.lower()
                self.assertEqual(f"access-control-allow-origin: {origin}" in answer, allowed, answer)


class Switches(DevServiceCase):
    def test_modes_of_the_running_timer_endpoint(self):
        for mode, status, is_json in (("401", 401, True), ("503", 503, True), ("garbage", 200, False)):
            with self.subTest(mode=mode):
                self.dev.set_mode(running=mode)
                answer = self.running()
                self.assertEqual(answer.status, status)
                try:
                    answer.json()
                    parsed = True
                except ValueError:
                    parsed = False
                self.assertEqual(parsed, is_json)
        self.dev.set_mode(running="normal")
        self.assertEqual(self.running().status, 200)

    def test_drop_mode_closes_the_connection_before_the_answer(self):
        self.dev.start_timer(self.session, "Acme")
        self.dev.set_mode(running="drop", stop="drop")
        auth = "Authorization: Bearer " + self.session["token"]
        for what, extra in (("running", [f"{API_BASE}{RUNNING}?userId={self.session['userId']}"]),
                            ("stop", ["-X", "POST", "-H", "Content-Type: application/json",
                                      "--data", '{"userId": "%s"}' % self.session["userId"],
                                      f"{API_BASE}/time-entries/timer/stop"])):
            with self.subTest(endpoint=what):
                result = subprocess.run(["curl", "-s", "--noproxy", "*", "-H", auth, *extra],
                                        capture_output=True, timeout=10)
                self.assertEqual(result.returncode, 18, result)  # a partial answer: the transfer was cut short
        self.assertEqual(http("POST", f"{CONTROL}/__test/mode?pages=drop").status, 400)
        # The dropped stop stopped nothing.
        self.dev.set_mode(running="normal", stop="normal")
        self.assertIsNotNone(self.running().json()["timer_started_at"])

    def test_slow_mode_delays_then_answers(self):
        self.dev.set_mode(running="slow", delay_ms=1500)
        began = time.monotonic()
        self.assertEqual(self.running().status, 200)
        self.assertGreaterEqual(time.monotonic() - began, 1.4)

    def test_slow_pages_are_held_until_set_back_to_normal(self):
        self.assertEqual(http("POST", f"{CONTROL}/__test/mode?pages=garbage").status, 400)
        self.dev.set_mode(pages="slow", delay_ms=60000)
        seen = self.dev.last_request_seq()
        answers = []
        fetch = threading.Thread(target=lambda: answers.append(http("GET", "http://127.0.0.2:3000/settings", timeout=30)))
        fetch.start()
        self.dev.wait_for_request("the held page", since=seen, path="/settings", answered=False)
        # Other routes answer at once.
        self.assertEqual(http("GET", "http://127.0.0.1:3000/config.js", timeout=5).status, 200)
        self.assertTrue(fetch.is_alive())
        self.dev.set_mode(pages="normal")
        fetch.join(10)
        self.assertEqual([a.status for a in answers], [200])
        self.assertIn("<html", answers[0].body.lower())

    def test_stop_can_be_rejected(self):
        self.dev.start_timer(self.session, "Acme")
        self.dev.set_mode(stop="401")
        self.assertEqual(self.dev.api("POST", "/time-entries/timer/stop", self.session,
                                      {"userId": self.session["userId"]}).status, 401)
        self.assertIsNotNone(self.running().json()["timer_started_at"])

    def test_requests_are_recorded_without_secrets(self):
        seen = self.dev.last_request_seq()
        self.running(token="f" * 64)
        self.running(token=False)
        self.dev.api("POST", "/time-entries/timer/stop", self.session, {"userId": self.session["userId"]})
        self.dev.sign_in("dora@kestrune.test")
        records = self.dev.requests(seen)
        self.assertEqual([(r["method"], r["path"].removeprefix("/api/v1"), r["auth"], r["status"]) for r in records], [
            ("GET", RUNNING, "invalid", 401),
            ("GET", RUNNING, "none", 401),
            ("POST", "/time-entries/timer/stop", "valid", 404),
            ("POST", "/auth/login", "none", 200),
        ])
        self.assertEqual(records[2]["body"], {"userId": self.session["userId"]})
        self.assertEqual(records[2]["authUser"], self.session["userId"])
        self.assertIsNone(records[3]["body"])
        with open(self.dev.stderr_path, encoding="utf-8") as err:
            log = err.read()
        self.assertNotIn(self.session["token"], log)
        self.assertIn("devservice: api POST /api/v1/time-entries/timer/stop -> 404", log)

    def test_switches_apply_only_to_requests_with_a_valid_token(self):
        stop = {"userId": self.session["userId"]}
        for mode in ("401", "503", "garbage", "slow"):
            with self.subTest(mode=mode):
                self.dev.set_mode(running=mode, stop=mode, delay_ms=3000)
                began = time.monotonic()
                for token in (False, "f" * 64):
                    answer = self.running(token=token)
                    self.assertEqual(answer.status, 401)
                    self.assertEqual(answer.json(), {"error": "Your session has ended. Sign in again."})
                    self.assertEqual(http("POST", f"{API_BASE}/time-entries/timer/stop", stop,
                                          headers={} if token is False else {"Authorization": "Bearer " + token}
                                          ).status, 401)
                self.assertLess(time.monotonic() - began, 2.5, "a request without a valid token is not slowed")
        # With the valid token the switch applies.
        self.dev.set_mode(running="503", stop="normal")
        self.assertEqual(self.running().status, 503)

    def test_unknown_routes_answer_json_404(self):
        for url in (f"{API_BASE}/no/such/route", f"{CONTROL}/nothing-here", "http://127.0.0.1:3000/nothing-here",
                    "http://127.0.0.2:3000/nothing-here"):
            with self.subTest(url=url):
                answer = http("GET", url)
                self.assertEqual(answer.status, 404)
                self.assertEqual(answer.json(), {"error": "Not found."})
        # A route's own 404 keeps its own body.
        self.assertEqual(self.dev.api("POST", "/time-entries/timer/stop", self.session,
                                      {"userId": self.session["userId"]}).json(), {"error": "No timer is running."})

    def test_reset_restores_everything(self):
        self.dev.start_timer(self.session, "Acme")
        self.dev.set_mode(running="503")
        self.dev.control("POST", "/__test/reset")
        self.assertEqual(self.dev.requests(), [])
        self.assertEqual(self.running().status, 401)  # sessions are gone too
        fresh = self.dev.sign_in("ada@kestrune.test")
        self.assertIsNone(self.dev.running_timer(fresh)["timer_started_at"])


class BrowserSignIn(DevServiceCase):
    """The stand-in identity provider and the browser sign-in endpoint."""

    SIGN_IN = "http://localhost:3001/auth/oidc/login"

    def post_form(self, url, fields):
        request = urllib.request.Request(url, data=urllib.parse.urlencode(fields).encode(), method="POST")
        try:
            with self.opener.open(request, timeout=10) as response:
                return response.status, None, response.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.headers.get("Location"), error.read().decode()

    def setUp(self):
        super().setUp()
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), _NoRedirects())

    def test_sign_in_returns_to_the_loopback_listener_or_a_kestrune_link(self):
        form = http("GET", self.SIGN_IN + "?target=desktop&port=51234&lstate=" + "ab" * 16)
        self.assertEqual(form.status, 200)
        self.assertIn('name="lstate" value="' + "ab" * 16 + '"', form.body)
        fields = {"email": "eve@kestrune.test", "password": "dev", "port": "51234", "lstate": "ab" * 16}
        status, location, _ = self.post_form(self.SIGN_IN, fields)
        self.assertEqual(status, 303)
        match = re.fullmatch(r"http://127\.0\.0\.1:51234/\?state=(ab){16}&code=([0-9a-f]{32})", location)
        self.assertIsNotNone(match, location)
        exchanged = http("POST", f"{API_BASE}/auth/exchange", {"code": match.group(2)})
        self.assertEqual(exchanged.status, 200)

        status, location, _ = self.post_form(self.SIGN_IN, {"email": "eve@kestrune.test", "password": "dev"})
        self.assertEqual(status, 303)
        self.assertRegex(location, r"^kestrune://auth/callback\?code=[0-9a-f]{32}$")

    def test_wrong_password_and_bad_hand_off_values_are_refused(self):
        status, location, body = self.post_form(self.SIGN_IN, {"email": "eve@kestrune.test", "password": "x"})
        self.assertEqual((status, location), (401, None))
        self.assertIn("Wrong email or password.", body)
        for query in ("port=0&lstate=ab", "port=65536&lstate=ab", "port=80", "port=80&lstate=%22%3E",
                      "port=8x&lstate=ab", "lstate=" + "a" * 65):
            with self.subTest(query=query):
                self.assertEqual(http("GET", self.SIGN_IN + "?target=desktop&" + query).status, 400)
                fields = dict(urllib.parse.parse_qsl(query), email="eve@kestrune.test", password="dev")
                self.assertEqual(self.post_form(self.SIGN_IN, fields)[0], 400)

    def test_the_stand_in_provider_has_its_own_address(self):
        page = http("GET", "http://127.0.0.3:3000/signin")
        self.assertEqual(page.status, 200)
        self.assertIn("Identity provider", page.body)
        status, location, _ = self.post_form("http://127.0.0.3:3000/signin",
                                             {"email": "eve@kestrune.test", "password": "dev"})
        self.assertEqual(status, 303)
        self.assertRegex(location, r"^http://localhost:3000/auth/callback\?code=[0-9a-f]{32}$")
        self.assertIn('"providerOrigin":"http://127.0.0.3:3000"', http("GET", "http://localhost:3000/config.js").body)


class _NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class Listening(DevServiceCase):
    def test_a_second_dev_service_cannot_share_the_ports(self):
        second = subprocess.run([devservice_path()], capture_output=True, text=True, timeout=10)
        self.assertEqual(second.returncode, 1)
        self.assertIn("cannot listen on", second.stderr)
        self.assertEqual(http("GET", f"{CONTROL}/health").status, 200)

    def test_test_endpoints_exist_only_with_the_test_driver(self):
        # Beside the shared dev service: none of its other listeners (provider, feed).
        plain = subprocess.Popen([devservice_path(), "--pages-port", "3990", "--api-port", "3991",
                                  "--untrusted-host", "none", "--provider-host", "none", "--feed-port", "0"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(plain.wait, 10)
        self.addCleanup(plain.terminate)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                health = http("GET", "http://127.0.0.1:3991/health", timeout=2)
                break
            except OSError:
                time.sleep(0.1)
        else:
            self.fail("the dev service without --test-driver did not answer /health")
        self.assertEqual(health.status, 200)
        self.assertFalse(health.json()["testDriver"])
        for url in ("http://127.0.0.1:3991/__test/health", "http://127.0.0.1:3991/__test/requests?since=0",
                    "http://127.0.0.1:3990/__test/ready-times", "http://127.0.0.1:3990/__test/next-action?page=/"):
            with self.subTest(url=url):
                self.assertEqual(http("GET", url).status, 404)
        self.assertEqual(http("POST", "http://127.0.0.1:3991/__test/mode?running=503").status, 404)
        # The running test service has them, and its health probe is outside /__test/ too.
        self.assertEqual(http("GET", f"{CONTROL}/health").json()["testDriver"], True)
        self.assertEqual(http("GET", f"{CONTROL}/__test/requests?since=0").status, 200)

    def test_only_loopback_addresses_are_accepted(self):
        for flag, value in (("--pages-host", "0.0.0.0"), ("--api-host", "192.168.1.10"), ("--api-host", "::"),
                            ("--untrusted-host", "example.test"), ("--provider-host", "10.0.0.3")):
            with self.subTest(flag=flag, value=value):
                result = subprocess.run([devservice_path(), flag, value, "--pages-port", "3990",
                                         "--api-port", "3991"], capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertIn("loopback", result.stderr)


if __name__ == "__main__":
    unittest.main()
