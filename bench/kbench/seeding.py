"""The signed-in web profiles every run starts from, made once per benchmark:
the benchmark account's session in the start page's localStorage, as the
pages keep it after a sign-in. The WebKit profile (used by ours and the floor,
which share the same data directory layout) is written by the floor program;
chromium's by chromium itself in headless mode over the DevTools pipe."""

import fcntl
import json
import os
import select
import subprocess
import time

from .programs import CHROMIUM_FLAGS, IDENTIFIER, fresh_env
from .service import START_PAGE


def seed_webkit(floor_binary, root, items, base_env, log_path):
    """Returns the template of $XDG_DATA_HOME/app.kestrune.desktop."""
    env = fresh_env(base_env, root)
    with open(log_path, "ab") as log:
        subprocess.run([floor_binary, "--main-url", START_PAGE, "--seed-storage", json.dumps(items)], env=env,
                       stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=90, check=True)
        # A new process must read the same items back from the disk.
        dump = subprocess.run([floor_binary, "--main-url", START_PAGE, "--dump-storage"], env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log, timeout=90, check=True)
    # One JSON line (values may hold U+2028, which str.splitlines() would split on).
    stored = json.loads(dump.stdout.decode().strip().split("\n")[-1])
    if stored.get("kestrune_token") != items["kestrune_token"]:
        raise RuntimeError(f"the WebKit profile did not keep the session (read back: {sorted(stored)})")
    return os.path.join(env["XDG_DATA_HOME"], IDENTIFIER)


def _above_nine(fd):
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


class DevToolsPipe:
    """Chromium's --remote-debugging-pipe: JSON messages ended by NUL; chromium
    reads fd 3 and writes fd 4."""

    def __init__(self, binary, args, env, log_path):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        # Chromium's ends move above 9 first, so that moving them to 3 and 4 clobbers nothing.
        to_chrome_r, from_chrome_w = (_above_nine(fd) for fd in (to_chrome_r, from_chrome_w))
        script = f'exec "$0" "$@" 3<&{to_chrome_r} 4>&{from_chrome_w} {to_chrome_r}<&- {from_chrome_w}>&-'
        with open(log_path, "ab") as log:
            self.process = subprocess.Popen(["bash", "-c", script, binary, *args], env=env, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=log, start_new_session=True,
                                            pass_fds=(to_chrome_r, from_chrome_w))
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        return self.next_id

    def _messages(self, deadline):
        while True:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                yield json.loads(raw)
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.from_chrome], [], [], max(0.0, remaining))
            if not ready:
                raise RuntimeError("chromium did not answer over the DevTools pipe in time")
            chunk = os.read(self.from_chrome, 65536)
            if not chunk:
                raise RuntimeError("chromium closed the DevTools pipe")
            self.buffer += chunk

    def call(self, method, params=None, session=None, timeout=30.0):
        wanted = self.send(method, params, session)
        for message in self._messages(time.monotonic() + timeout):
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})

    def wait_event(self, method, session, timeout=30.0):
        for message in self._messages(time.monotonic() + timeout):
            if message.get("method") == method and message.get("sessionId") == session:
                return message.get("params", {})

    def close(self, timeout=30.0):
        try:
            self.send("Browser.close")
        except OSError:
            pass
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_chrome)
        os.close(self.from_chrome)


def _chromium_eval_on_start_page(binary, profile, env, log_path, expression):
    args = ["--headless=new", "--remote-debugging-pipe", *CHROMIUM_FLAGS, f"--user-data-dir={profile}", "about:blank"]
    pipe = DevToolsPipe(binary, args, env, log_path)
    try:
        targets = pipe.call("Target.getTargets")["targetInfos"]
        pages = [t for t in targets if t.get("type") == "page"]
        target = pages[0]["targetId"] if pages else pipe.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = pipe.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        pipe.call("Page.enable", session=session)
        pipe.call("Page.navigate", {"url": START_PAGE}, session=session)
        pipe.wait_event("Page.loadEventFired", session)
        answer = pipe.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session=session)
        return answer.get("result", {}).get("value")
    finally:
        pipe.close()


_READ_BACK = "JSON.stringify(Object.fromEntries(Object.keys(localStorage).map(k => [k, localStorage.getItem(k)])))"


def seed_chromium(binary, root, items, base_env, log_path):
    """Returns the template of the --user-data-dir."""
    env = fresh_env(base_env, root)
    profile = os.path.join(root, "chromium-profile")
    write = (f"(() => {{ const items = {json.dumps(items)};"
             " for (const [k, v] of Object.entries(items)) localStorage.setItem(k, String(v));"
             f" return {_READ_BACK}; }})()")
    _chromium_eval_on_start_page(binary, profile, env, log_path, write)
    stored = json.loads(_chromium_eval_on_start_page(binary, profile, env, log_path, _READ_BACK) or "{}")
    if stored.get("kestrune_token") != items["kestrune_token"]:
        raise RuntimeError(f"the chromium profile did not keep the session (read back: {sorted(stored)})")
    return profile
