"""The dev service as the end-to-end tests see it: started as a process with
its test driver on, and talked to over its test endpoints (/__test/...)."""

import json
import os
import socket
import urllib.error
import urllib.request

from . import processes
from .waiting import wait_until

PAGES_PORT = 3000
API_PORT = 3001
FEED_PORT = 3443
CONTROL = f"http://127.0.0.1:{API_PORT}"
API_BASE = f"{CONTROL}/api/v1"
PASSWORD = "dev"

# The program's compiled-in development configuration points at these.
MAIN_PAGE_PATH = "/index.html"
TIMER_PAGE_PATH = "/popover"
UNTRUSTED_HOST = "127.0.0.2"
UNTRUSTED_ORIGIN = f"http://{UNTRUSTED_HOST}:{PAGES_PORT}"
PROVIDER_HOST = "127.0.0.3"  # the stand-in identity provider

_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class HttpAnswer:
    def __init__(self, status, body):
        self.status = status
        self.body = body

    def json(self):
        return json.loads(self.body) if self.body else None


def http(method, url, body=None, headers=None, timeout=10.0):
    """One request; HTTP error statuses come back as answers, not exceptions."""
    data = None
    all_headers = dict(headers or {})
    if body is not None:
        data = json.dumps(body).encode()
        all_headers.setdefault("Content-Type", "application/json")
    elif method in ("POST", "PUT"):
        data = b""
    request = urllib.request.Request(url, data=data, method=method, headers=all_headers)
    try:
        with _opener.open(request, timeout=timeout) as response:
            return HttpAnswer(response.status, response.read().decode())
    except urllib.error.HTTPError as error:
        return HttpAnswer(error.code, error.read().decode())


def port_is_free(host, port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind((host, port))
        except OSError:
            return False
    return True


class DevService:
    def __init__(self, binary, log_dir):
        self.binary = binary
        self.log_dir = log_dir
        self.process = None
        self.stderr_path = os.path.join(log_dir, "devservice.err")

    # ---- process ----

    def start(self, env, timeout=15.0):
        for host, port in (("127.0.0.1", PAGES_PORT), ("127.0.0.1", API_PORT), (UNTRUSTED_HOST, PAGES_PORT),
                           (PROVIDER_HOST, PAGES_PORT), ("127.0.0.1", FEED_PORT)):
            wait_until(lambda: port_is_free(host, port), 10,
                       f"{host}:{port} to be free (is another dev service or `make run` running?)")
        self.process = processes.spawn([self.binary, "--test-driver"], env=env,
                                       stdout_path=os.path.join(self.log_dir, "devservice.out"),
                                       stderr_path=self.stderr_path)

        def healthy():
            if self.process.poll() is not None:
                with open(self.stderr_path, encoding="utf-8", errors="replace") as err:
                    raise RuntimeError(f"the dev service ended at start: {err.read().strip()}")
            try:
                return http("GET", f"{CONTROL}/health", timeout=2).status == 200
            except OSError:
                return False

        wait_until(healthy, timeout, "the dev service to answer")
        return self

    def stop(self):
        processes.kill_tree(self.process)
        self.process = None

    # ---- test endpoints ----

    def control(self, method, path, body=None):
        answer = http(method, CONTROL + path, body)
        if answer.status >= 300:
            raise AssertionError(f"dev service {method} {path} answered {answer.status}: {answer.body}")
        return answer.json()

    def set_mode(self, running=None, stop=None, delay_ms=None, pages=None, provider=None):
        """Makes the running-timer and/or stop endpoint answer "normal", "401",
        "503", "slow" (after delay_ms), "garbage" or "drop" (the connection
        closes before the answer's body); `pages` "slow" holds the
        HTML pages back for delay_ms (or until set back to "normal");
        `provider` "navigates" makes the provider's sign-in page move on to
        its next page by itself a second after it loaded."""
        query = [f"{k}={v}" for k, v in (("running", running), ("stop", stop), ("pages", pages),
                                         ("provider", provider), ("delay_ms", delay_ms)) if v is not None]
        return self.control("POST", "/__test/mode?" + "&".join(query))

    def requests(self, since=0):
        return self.control("GET", f"/__test/requests?since={since}")["requests"]

    def last_request_seq(self):
        return self.control("GET", "/__test/requests?since=18446744073709551615")["last"]

    def wait_for_request(self, what, timeout=20.0, since=0, method=None, path=None, listener=None, where=None,
                         answered=True):
        """The first request after `since` with that method, path and listener
        (and for which `where(record)` holds), waiting up to `timeout`. With
        `answered` (the default) only once it has been answered, so that its
        status and body are known; without, as soon as it has arrived."""
        def matching():
            for record in self.requests(since):
                if answered and record["status"] == 0:
                    continue
                if method is not None and record["method"] != method:
                    continue
                if path is not None and record["path"] != path:
                    continue
                if listener is not None and record["listener"] != listener:
                    continue
                if where is not None and not where(record):
                    continue
                return record
            return None

        return wait_until(matching, timeout, f"the dev service to see {what}")

    def page_events(self, since=0):
        return self.control("GET", f"/__test/page-events?since={since}")["events"]

    def last_page_event_seq(self):
        return self.control("GET", "/__test/page-events?since=18446744073709551615")["last"]

    def wait_for_page_event(self, what, timeout=20.0, since=0, where=None, **fields):
        """The first page event after `since` whose fields equal `fields` and
        for which `where(event)` holds."""
        def matching():
            for event in self.page_events(since):
                if all(event.get(key) == value for key, value in fields.items()) and (where is None or where(event)):
                    return event
            return None

        return wait_until(matching, timeout, f"a page event: {what}")

    def act(self, page, action, host=None, timeout=20.0):
        """Has the page at path `page` (on `host`, any host if None) carry out
        `action` and returns the page's "action-result" event."""
        body = {"page": page, "action": action}
        if host is not None:
            body["host"] = host
        action_id = self.control("POST", "/__test/actions", body)["id"]
        return self.wait_for_page_event(f"the result of {action!r} on {page}", timeout=timeout,
                                        kind="action-result", actionId=action_id)

    def invoke(self, page, command, args=None, host=None, timeout=20.0):
        """Calls a desktop command from a page; returns {"ok": bool, "value"/"error": ...}."""
        return self.act(page, {"type": "invoke", "command": command, "args": args or {}}, host=host, timeout=timeout)

    def ready_times(self):
        return self.control("GET", "/__test/ready-times")["times"]

    def sign_in_code(self, email="dev@kestrune.test"):
        return self.control("POST", "/__test/sign-in-code", {"email": email})

    # ---- the API, as a page would call it ----

    def sign_in(self, email="dev@kestrune.test"):
        answer = http("POST", f"{API_BASE}/auth/login", {"email": email, "password": PASSWORD})
        if answer.status != 200:
            raise AssertionError(f"sign-in answered {answer.status}: {answer.body}")
        return answer.json()

    def api(self, method, path, session, body=None):
        return http(method, API_BASE + path, body, headers={"Authorization": "Bearer " + session["token"]})

    def start_timer(self, session, project_name=None, hours=None, started_seconds_ago=None):
        body = {"userId": session["userId"], "projectName": project_name}
        if hours is not None:
            body["hours"] = hours
        if started_seconds_ago is not None:
            body["startedSecondsAgo"] = started_seconds_ago
        answer = self.api("POST", "/time-entries/timer/start", session, body)
        if answer.status != 201:
            raise AssertionError(f"starting a timer answered {answer.status}: {answer.body}")
        return answer.json()

    def running_timer(self, session):
        return self.api("GET", f"/time-entries/timer/running?userId={session['userId']}", session).json()

    @staticmethod
    def storage_items(session):
        """The page storage the session-push script reads."""
        return {"kestrune_token": session["token"], "kestrune_user_id": session["userId"],
                "kestrune_company_id": session["companyId"]}
