"""Accounting for a whole process tree from /proc: membership, PSS, CPU time
(reaped children included) and context switches of every thread, with
processes and threads that come and go during a measurement window."""

import os
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return None


def _stat_fields(text):
    """(comm, fields after the command name) of a /proc stat line; the
    command name may hold spaces and parentheses."""
    open_paren, close_paren = text.find("("), text.rfind(")")
    return text[open_paren + 1:close_paren], text[close_paren + 2:].split()


def proc_stat(pid):
    """(comm, state, ppid, own cpu ticks, reaped children's cpu ticks) or None."""
    text = _read(f"/proc/{pid}/stat")
    if text is None:
        return None
    comm, f = _stat_fields(text)
    if len(f) < 15:
        return None
    # utime, stime, cutime, cstime are fields 14-17 of the line.
    return comm, f[0], int(f[1]), int(f[11]) + int(f[12]), int(f[13]) + int(f[14])


def parent_map():
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = proc_stat(entry)
            if stat is not None:
                parents[int(entry)] = stat[2]
    return parents


def children_of(pid, parents=None):
    parents = parent_map() if parents is None else parents
    return [child for child, parent in parents.items() if parent == pid]


def tree(roots, parents=None):
    """The roots (those still present, zombies included) and every process below them."""
    parents = parent_map() if parents is None else parents
    children = {}
    for child, parent in parents.items():
        children.setdefault(parent, []).append(child)
    found, todo = set(), [r for r in roots if r in parents]
    while todo:
        pid = todo.pop()
        if pid in found:
            continue
        found.add(pid)
        todo.extend(children.get(pid, []))
    return found


def comm_of(pid):
    text = _read(f"/proc/{pid}/comm")
    return text.strip() if text else "?"


def label_of(pid):
    """The executable's name (a program may rename its main thread, and so
    its comm), with chromium's process type when it has one
    ("chromium:renderer", "chromium:NetworkService")."""
    try:
        name = os.path.basename(os.readlink(f"/proc/{pid}/exe")).removesuffix(" (deleted)")
    except OSError:
        name = comm_of(pid)
    # Chromium rewrites its command line into one space-separated string.
    text = _read(f"/proc/{pid}/cmdline") or ""
    kind = sub = None
    for arg in text.replace("\0", " ").split():
        if arg.startswith("--type="):
            kind = arg[len("--type="):]
        elif arg.startswith("--utility-sub-type="):
            sub = arg[len("--utility-sub-type="):].rsplit(".", 1)[-1]
    if kind == "utility" and sub:
        kind = sub
    return f"{name}:{kind}" if kind else name


def _start_time(pid):
    stat = _read(f"/proc/{pid}/stat")
    return int(_stat_fields(stat)[1][19]) if stat else 0


def labels_for(pids):
    """{pid: label}; processes of the same kind are numbered by start
    ("WebKitWebProcess#1" is the main window's, "#2" the timer window's)."""
    base = {pid: label_of(pid) for pid in pids}
    counts = {}
    for label in base.values():
        counts[label] = counts.get(label, 0) + 1
    numbered = {}
    seen = {}
    for pid in sorted(pids, key=lambda p: (_start_time(p), p)):
        label = base[pid]
        if counts[label] > 1:
            seen[label] = seen.get(label, 0) + 1
            label = f"{label}#{seen[label]}"
        numbered[pid] = label
    return numbered


def cpu_by_process(pids):
    """[(label, cpu seconds so far, reaped children included)] of the given processes."""
    labels = labels_for(pids)
    rows = []
    for pid in pids:
        stat = proc_stat(pid)
        if stat is not None:
            rows.append((labels[pid], (stat[3] + stat[4]) / CLK_TCK))
    return sorted(rows)


def pss_kib(pid):
    """(Pss, Rss, private) of a process in KiB from smaps_rollup; None when gone."""
    text = _read(f"/proc/{pid}/smaps_rollup")
    if text is None:
        return None
    pss = rss = private = 0
    for line in text.splitlines():
        if line.startswith("Pss:"):
            pss = int(line.split()[1])
        elif line.startswith("Rss:"):
            rss = int(line.split()[1])
        elif line.startswith(("Private_Clean:", "Private_Dirty:")):
            private += int(line.split()[1])
    return pss, rss, private


def memory(pids):
    """Total PSS in KiB and the per-process breakdown [(pid, label, pss, rss, private)]."""
    rows = []
    labels = labels_for(pids)
    for pid in sorted(pids, key=lambda p: labels[p]):
        got = pss_kib(pid)
        if got is not None:
            rows.append((pid, labels[pid], *got))
    return sum(r[2] for r in rows), rows


def _thread_sample(pid, tid):
    stat = _read(f"/proc/{pid}/task/{tid}/stat")
    status = _read(f"/proc/{pid}/task/{tid}/status")
    if stat is None or status is None:
        return None
    comm, f = _stat_fields(stat)
    if len(f) < 13:
        return None
    switches = 0
    for line in status.splitlines():
        if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
            switches += int(line.split()[1])
    return comm, int(f[11]) + int(f[12]), switches


def system_busy_ticks():
    """Busy CPU ticks of the whole machine (everything but idle and iowait)."""
    text = _read("/proc/stat") or ""
    for line in text.splitlines():
        if line.startswith("cpu "):
            v = [int(x) for x in line.split()[1:]]
            return sum(v[:8]) - v[3] - v[4]
    return 0


class Window:
    """CPU time and context switches of a process tree between start() and
    finish(), sampled in between so that threads and processes that come and
    go are followed.

    CPU: the sum over the tree's live (and zombie) processes of utime + stime
    + cutime + cstime at the end, minus the same sum at the start. A process
    that ends during the window is counted in its parent's cutime once its
    parent has reaped it, and in its own line until then (the runner, the
    subreaper of orphans, reaps none of them during a window).

    Context switches: per thread, the last value seen minus the value at the
    start (zero for threads born in the window); a thread that ends between
    two samples loses only its last interval."""

    def __init__(self, roots_fn):
        self.roots_fn = roots_fn
        self.start_cpu = 0
        self.end_cpu = 0
        self.first = {}   # (pid, tid) -> switches at first sight (0 if born in the window)
        self.last = {}    # (pid, tid) -> (process comm, thread comm, cpu ticks, switches)
        self.first_cpu = {}
        self.labels = {}
        self.start_busy = 0
        self.end_busy = 0
        self.started = self.ended = 0.0
        self.samples = 0

    def _cpu_total(self, pids):
        total = 0
        for pid in pids:
            stat = proc_stat(pid)
            if stat is not None:
                total += stat[3] + stat[4]
        return total

    def _walk_threads(self, pids, at_start):
        if any(pid not in self.labels for pid in pids):
            fresh = labels_for(pids)
            for pid in pids:
                self.labels.setdefault(pid, fresh[pid])
        for pid in pids:
            pcomm = self.labels[pid]
            try:
                tids = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for tid in tids:
                sample = _thread_sample(pid, tid)
                if sample is None:
                    continue
                key = (pid, int(tid))
                if key not in self.first:
                    self.first[key] = sample[2] if at_start else 0
                    self.first_cpu[key] = sample[1] if at_start else 0
                self.last[key] = (pcomm, sample[0], sample[1], sample[2])

    def start(self):
        pids = tree(self.roots_fn())
        self.start_busy = system_busy_ticks()
        self.started = time.monotonic()
        self.start_cpu = self._cpu_total(pids)
        self._walk_threads(pids, at_start=True)
        self.samples = 1

    def sample(self):
        self._walk_threads(tree(self.roots_fn()), at_start=False)
        self.samples += 1

    def finish(self):
        pids = tree(self.roots_fn())
        self._walk_threads(pids, at_start=False)
        self.end_cpu = self._cpu_total(pids)
        self.ended = time.monotonic()
        self.end_busy = system_busy_ticks()
        self.samples += 1

    # ---- results ----

    @property
    def cpu_seconds(self):
        return (self.end_cpu - self.start_cpu) / CLK_TCK

    @property
    def switches(self):
        return sum(last[3] - self.first[key] for key, last in self.last.items())

    @property
    def other_cpu_seconds(self):
        """Busy CPU of everything else on the machine during the window."""
        return max(0.0, (self.end_busy - self.start_busy) / CLK_TCK - self.cpu_seconds)

    def per_thread(self):
        """{(process comm, thread comm): [cpu seconds, switches, threads]} over the window."""
        rows = {}
        for key, (pcomm, tcomm, ticks, switches) in self.last.items():
            row = rows.setdefault((pcomm, tcomm), [0.0, 0, 0])
            row[0] += (ticks - self.first_cpu[key]) / CLK_TCK
            row[1] += switches - self.first[key]
            row[2] += 1
        return rows


def mappings(pid):
    """{mapping name: [PSS KiB, private KiB]} of one process from
    /proc/<pid>/smaps; anonymous mappings are "[anon]", a library's segments
    are summed under its path. Private pages (USS) do not depend on what
    other processes map, PSS does."""
    text = _read(f"/proc/{pid}/smaps")
    result = {}
    row = None
    for line in (text or "").splitlines():
        first = line.split(None, 1)[0] if line else ""
        if "-" in first and not first.endswith(":"):
            parts = line.split(None, 5)
            row = result.setdefault(parts[5].strip() if len(parts) > 5 else "[anon]", [0, 0])
        elif row is not None and first == "Pss:":
            row[0] += int(line.split()[1])
        elif row is not None and first in ("Private_Clean:", "Private_Dirty:"):
            row[1] += int(line.split()[1])
    return result
