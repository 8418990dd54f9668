"""Starting helper processes in their own session and ending whole process trees."""

import os
import signal
import subprocess
import time


def spawn(argv, env, stdout_path, stderr_path, cwd=None, pass_fds=()):
    """Starts argv in a new session (its own process group), output to files."""
    with open(stdout_path, "ab") as out, open(stderr_path, "ab") as err:
        return subprocess.Popen(
            argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
            start_new_session=True, pass_fds=pass_fds)


def _parent_map():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                text = stat.read().decode(errors="replace")
        except OSError:
            continue
        # The command name may hold spaces and parentheses: split after the last ")".
        fields = text[text.rfind(")") + 2:].split()
        if len(fields) >= 2:
            parents[int(entry)] = int(fields[1])
    return parents


def descendants(pid):
    """Every live process below pid."""
    parents = _parent_map()
    children = {}
    for child, parent in parents.items():
        children.setdefault(parent, []).append(child)
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def is_alive(pid):
    """True while pid exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read().decode(errors="replace")
    except OSError:
        return False
    return text[text.rfind(")") + 2:].split()[0] != "Z"


def _signal_all(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except (ProcessLookupError, PermissionError):
            pass


def kill_tree(process, timeout=5.0):
    """Ends a Popen and everything it started: its process group and every
    descendant (WebKit's helper processes included). SIGTERM, then SIGKILL."""
    if process is None:
        return
    pid = process.pid
    tree = [pid] + descendants(pid)
    try:
        os.killpg(pid, signal.SIGTERM)
    except (ProcessLookupError, PermissionError):
        pass
    _signal_all(tree, signal.SIGTERM)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        process.poll()
        if not any(is_alive(p) for p in tree):
            break
        time.sleep(0.05)
    leftovers = [p for p in tree + descendants(pid) if is_alive(p)]
    if leftovers:
        try:
            os.killpg(pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        _signal_all(leftovers, signal.SIGKILL)
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        pass


def processes_of(executable, env_marker):
    """Live processes running `executable` whose environment holds env_marker
    (a "NAME=value" text), so that only this test's instances count."""
    wanted = os.path.realpath(executable)
    marker = env_marker.encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry}/exe") != wanted:
                continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if marker not in environ.read().split(b"\0"):
                    continue
        except OSError:
            continue
        if is_alive(int(entry)):
            found.append(int(entry))
    return found
