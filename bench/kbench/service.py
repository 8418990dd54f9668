"""The dev service, as the runner sees it: started on the display-less side,
a session for the benchmark account, timers, and what the service recorded
(the pages' "/ready" times and the requests it saw, on CLOCK_MONOTONIC)."""

import json
import os
import subprocess
import time
import urllib.error
import urllib.request

API = "http://127.0.0.1:3001"
API_BASE = API + "/api/v1"
PAGES = "http://localhost:3000"
START_PAGE = PAGES + "/index.html"
TIMER_PAGE = PAGES + "/popover"

EMAIL = "bench@kestrune.test"
PASSWORD = "dev"

# Never through a proxy: everything is on loopback.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def _call(method, url, body=None, token=None, timeout=10):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method)
    if data is not None:
        request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    try:
        with _opener.open(request, timeout=timeout) as response:
            text = response.read().decode()
            return response.status, (json.loads(text) if text else None)
    except urllib.error.HTTPError as error:
        text = error.read().decode(errors="replace")
        try:
            return error.code, json.loads(text) if text else None
        except ValueError:
            return error.code, text


class DevService:
    def __init__(self, binary, log_dir, static_pages=False):
        self.binary = binary
        self.static_pages = static_pages
        self.log_dir = log_dir
        self.process = None
        self.session = None  # {"token", "userId", "companyId", "email"}

    def start(self, timeout=20.0):
        out = open(os.path.join(self.log_dir, "devservice.log"), "ab")
        # The test endpoints (ready times, the request log) without pages polling for actions.
        self.process = subprocess.Popen([self.binary, "--untrusted-host", "none", "--password", PASSWORD,
                                         "--test-driver", "--no-page-driver",
                                         *(["--static-pages"] if self.static_pages else [])],
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
        out.close()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("the dev service ended at start (ports 3000/3001 taken?); see devservice.log")
            try:
                if _call("GET", API + "/health", timeout=2)[0] == 200:
                    return self
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError("the dev service did not answer /health")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    # ---- the benchmark account ----

    def sign_in(self):
        status, answer = _call("POST", API_BASE + "/auth/login", {"email": EMAIL, "password": PASSWORD})
        if status != 200:
            raise RuntimeError(f"sign-in at the dev service failed: {status} {answer}")
        self.session = answer
        return answer

    def local_storage_items(self):
        """The session as the pages keep it in localStorage."""
        s = self.session
        return {"kestrune_token": s["token"], "kestrune_user_id": s["userId"],
                "kestrune_company_id": s.get("companyId", ""), "kestrune_email": s.get("email", "")}

    def start_timer(self, project="Benchmark"):
        status, answer = _call("POST", API_BASE + "/time-entries/timer/start",
                               {"userId": self.session["userId"], "projectName": project}, token=self.session["token"])
        if status != 201:
            raise RuntimeError(f"starting a timer failed: {status} {answer}")

    def stop_timer(self):
        """Stops the account's timer; nothing when none runs."""
        status, answer = _call("POST", API_BASE + "/time-entries/timer/stop", {"userId": self.session["userId"]},
                               token=self.session["token"])
        if status not in (200, 404):
            raise RuntimeError(f"stopping the timer failed: {status} {answer}")

    # ---- what the service recorded ----

    def ready_times(self):
        return _call("GET", API + "/__test/ready-times")[1]["times"]

    def start_page_ready_after(self, t0_ns):
        """The first "/ready" of the start page after t0 (ns), or None."""
        times = [t["ns"] for t in self.ready_times() if t["ns"] > t0_ns and "page=start" in t.get("query", "")]
        return min(times) if times else None

    def last_request_seq(self):
        return _call("GET", API + "/__test/requests?since=999999999")[1]["last"]

    def requests_since(self, seq):
        return _call("GET", API + f"/__test/requests?since={seq}")[1]["requests"]


def monotonic_ns(text):
    """ "S.NNNNNNNNN" (the service's monotonic time) in nanoseconds."""
    seconds, _, fraction = text.partition(".")
    return int(seconds) * 1_000_000_000 + int((fraction + "000000000")[:9])


def running_timer_reads(requests, after_ns, from_page):
    """Answered reads of the running timer with a valid session after after_ns,
    by the pages (they send an Origin) or by the program itself (no Origin)."""
    return [r for r in requests
            if r["path"].endswith("/time-entries/timer/running") and r.get("auth") == "valid"
            and r.get("status") == 200 and monotonic_ns(r.get("monotonic", "0")) > after_ns
            and bool(r.get("origin")) == from_page]
