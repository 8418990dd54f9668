"""The test's own "system browser": a desktop entry made the default handler
for http and https in the test's XDG directories. Its program (this file, run
as a script) records every URL it is asked to open, loads it following
redirects like a browser, fills in and submits a sign-in form it finds (the
user signing in), and records where it ended."""

import html.parser
import json
import os
import sys
import urllib.error
import urllib.parse
import urllib.request

ENTRY = "kestrune-test-browser.desktop"
PASSWORD = "dev"


def install(env, record_dir, python="/usr/bin/python3", signs_in=True):
    """Makes this browser the default for http and https links under env's XDG
    directories. With signs_in False it only records what it was asked to open
    (a user who has not signed in yet)."""
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    os.makedirs(record_dir, exist_ok=True)
    with open(os.path.join(applications, ENTRY), "w", encoding="utf-8") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Test Browser\n"
                    f"Exec={python} {os.path.abspath(__file__)} {record_dir} {'browse' if signs_in else 'record'} %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n"
                    "NoDisplay=true\nTerminal=false\n")
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "a", encoding="utf-8") as mime:
        mime.write("[Default Applications]\n"
                   f"x-scheme-handler/http={ENTRY}\nx-scheme-handler/https={ENTRY}\ntext/html={ENTRY}\n")


def visits(record_dir):
    """What the browser recorded, one dict per visit, in order."""
    try:
        with open(os.path.join(record_dir, "visits.jsonl"), encoding="utf-8") as records:
            return [json.loads(line) for line in records if line.strip()]
    except FileNotFoundError:
        return []


class _Form(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.action = None
        self.fields = {}

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "form" and self.action is None:
            self.action = attrs.get("action", "")
        elif tag == "input" and attrs.get("name"):
            self.fields[attrs["name"]] = attrs.get("value") or ""


class _NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), _NoRedirects())


def _load(url, data=None):
    request = urllib.request.Request(url, data=data, method="POST" if data is not None else "GET")
    try:
        with _opener.open(request, timeout=15) as response:
            return response.status, dict(response.headers), response.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers), error.read().decode("utf-8", "replace")


def browse(url):
    """Loads url like a browser a user signs in with; the steps it took."""
    steps = []
    data = None
    for _ in range(10):
        status, headers, body = _load(url, data)
        steps.append({"url": url, "method": "POST" if data is not None else "GET", "status": status, "body": body})
        data = None
        location = headers.get("Location")
        if 300 <= status < 400 and location:
            url = urllib.parse.urljoin(url, location)
            if urllib.parse.urlsplit(url).scheme not in ("http", "https"):
                steps.append({"url": url, "handed_to_system": True})
                break
            continue
        form = _Form()
        form.feed(body)
        if status == 200 and form.action is not None and "password" in form.fields:
            form.fields["password"] = PASSWORD
            url = urllib.parse.urljoin(url, form.action)
            data = urllib.parse.urlencode(form.fields).encode()
            continue
        break
    return steps


def openings(record_dir):
    """The URLs the browser was asked to open, in order (recorded as each start begins)."""
    try:
        with open(os.path.join(record_dir, "opened.txt"), encoding="utf-8") as opened:
            return opened.read().splitlines()
    except FileNotFoundError:
        return []


def main(record_dir, mode, url):
    with open(os.path.join(record_dir, "opened.txt"), "a", encoding="utf-8") as opened:
        opened.write(url + "\n")
    # The profile the browser was started with (a development run must hand it the user's).
    with open(os.path.join(record_dir, "environment.jsonl"), "a", encoding="utf-8") as environment:
        environment.write(json.dumps({k: v for k, v in os.environ.items() if k.startswith(("XDG_", "KESTRUNE_"))})
                          + "\n")
    if mode == "record":
        return
    try:
        steps = browse(url)
    except Exception as error:  # recorded for the test to report
        steps = [{"url": url, "error": repr(error)}]
    with open(os.path.join(record_dir, "visits.jsonl"), "a", encoding="utf-8") as records:
        records.write(json.dumps({"opened": url, "steps": steps}) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
