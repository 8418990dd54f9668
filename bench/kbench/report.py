"""The benchmark's report: the same Markdown on the console and in bench/RESULTS.md."""

import os
import statistics

from .stats import METRICS, PROGRAMS, check_targets, paired_ratios, spread, values

NOTES_MARK = "<!-- notes: everything below this line is kept when the runner rewrites the file -->"

TITLES = {"ours": "kestrune (ours)", "floor": "bench_floor (WebKitGTK floor)", "chromium": "chromium --app"}
HEADINGS = {key: heading for key, heading, _, _ in METRICS}


def _fmt(value, decimals):
    return f"{value:.{decimals}f}"


def _cell(s, decimals):
    if s is None:
        return "—"
    return f"{_fmt(s[0], decimals)} ({_fmt(s[1], decimals)}–{_fmt(s[2], decimals)})"


def figures_table(runs, programs):
    head = "| program | " + " | ".join(f"{h}{' (' + u + ')' if u else ''}" for _, h, u, _ in METRICS) + " |"
    lines = [head, "|" + "---|" * (len(METRICS) + 1)]
    for p in programs:
        cells = [_cell(spread(values(runs, p, key)), d) for key, _, _, d in METRICS]
        lines.append(f"| {TITLES[p]} | " + " | ".join(cells) + " |")
    return lines


def ratios_table(runs, programs):
    keys = [k for k, _, _, _ in METRICS]
    lines = ["| ratio (per round) | " + " | ".join(HEADINGS[k] for k in keys) + " |", "|" + "---|" * (len(keys) + 1)]
    for other in programs:
        if other == "ours":
            continue
        cells = [_cell(spread(paired_ratios(runs, k, other)), 2) for k in keys]
        lines.append(f"| ours / {other} | " + " | ".join(cells) + " |")
    return lines


def targets_lines(runs):
    lines = ["| target | median ratio (min–max) | |", "|---|---|---|"]
    for key, other, limit, s, met in check_targets(runs):
        verdict = "no data" if met is None else ("met" if met else "**missed**")
        lines.append(f"| {HEADINGS[key]}: ours ≤ {limit:.2f} × {other} | {_cell(s, 2)} | {verdict} |")
    return lines


def memory_breakdown(runs, program):
    """Median PSS per process name over the rounds (a name that appears several
    times in a run, like the web processes, is summed first)."""
    per_name = {}
    for r in runs:
        if r["program"] != program or not r.get("pss_rows"):
            continue
        sums = {}
        for _, comm, pss, *_ in r["pss_rows"]:
            sums.setdefault(comm, [0, 0])
            sums[comm][0] += pss
            sums[comm][1] += 1
        for comm, (pss, count) in sums.items():
            per_name.setdefault(comm, []).append((pss, count))
    rows = []
    for comm, items in per_name.items():
        rows.append((statistics.median(p for p, _ in items) / 1024, max(c for _, c in items), comm))
    return sorted(rows, reverse=True)


def startup_breakdown(runs, program):
    """Median CPU seconds each process had used when the start page was ready."""
    per = {}
    totals = []
    for r in runs:
        if r["program"] != program or not r.get("startup_cpu"):
            continue
        totals.append(sum(row[1] for row in r["startup_cpu"]))
        for label, cpu, *_ in r["startup_cpu"]:
            per.setdefault(label, []).append(cpu)
    rows = sorted(((statistics.median(v), label) for label, v in per.items()), reverse=True)
    return spread(totals), rows


def thread_breakdown(runs, program, phase, top=12):
    """Mean CPU seconds and context switches per window by (process, thread) name."""
    totals, windows = {}, 0
    for r in runs:
        if r["program"] != program or not r.get(phase + "_threads"):
            continue
        windows += 1
        for (pcomm, tcomm), (cpu, switches, count) in r[phase + "_threads"]:
            t = totals.setdefault((pcomm, tcomm), [0.0, 0, 0])
            t[0] += cpu
            t[1] += switches
            t[2] = max(t[2], count)
    if not windows:
        return []
    rows = [(cpu / windows, switches / windows, count, key) for key, (cpu, switches, count) in totals.items()]
    rows.sort(key=lambda row: (row[0], row[1]), reverse=True)
    return rows[:top]


def tray_minutes(runs, program, field):
    """Every minute's figure of a program's tray windows, over all rounds."""
    return [m[field] for r in runs if r["program"] == program for m in r.get("tray_minutes", [])]


def tray_ratios(runs, other, field, whole=False):
    """ours/other per minute of the same round and minute (or per round's
    whole window with `whole`)."""
    by_round = {}
    for r in runs:
        if r.get("tray_minutes"):
            by_round.setdefault(r["round"], {})[r["program"]] = [m[field] for m in r["tray_minutes"]]
    ratios = []
    for pair in by_round.values():
        if "ours" not in pair or other not in pair:
            continue
        ours, theirs = pair["ours"], pair[other]
        if whole:
            if sum(theirs) > 0:
                ratios.append(sum(ours) / sum(theirs))
            continue
        ratios += [a / b for a, b in zip(ours, theirs) if b > 0]
    return ratios


def tray_window_lines(runs, programs, meta):
    minutes = round(meta["tray_window"])
    out = [f"## In the tray, minute by minute (a timer running, every window minimized; {meta['tray_settle']:g} s "
           f"hidden, then {minutes} minutes)", "",
           "| program | CPU per minute (s) | context switches per minute | mean CPU per minute (s) | "
           "mean context switches per minute | other CPU load per minute (s) |", "|---|---|---|---|---|---|"]
    for p in programs:
        cpu, cs = tray_minutes(runs, p, "cpu_s"), tray_minutes(runs, p, "switches")
        if not cpu:
            continue
        other = tray_minutes(runs, p, "other_cpu_s")
        out.append(f"| {TITLES[p]} | {_cell(spread(cpu), 3)} | {_cell(spread(cs), 0)} | "
                   f"{statistics.mean(cpu):.3f} | {statistics.mean(cs):.0f} | {_cell(spread(other), 1)} |")
    out += ["", "Each cell: median (min–max) over every minute of every round."]
    if "ours" in programs:
        for other in programs:
            if other == "ours":
                continue
            rows = [(f"{field_name}, minute by minute", tray_ratios(runs, other, field)) for field, field_name in
                    (("cpu_s", "CPU"), ("switches", "context switches"))]
            rows += [(f"{field_name}, whole window", tray_ratios(runs, other, field, whole=True)) for field, field_name
                     in (("cpu_s", "CPU"), ("switches", "context switches"))]
            if not any(r for _, r in rows):
                continue
            out += ["", f"| ours / {other} in the tray (same round) | median (min–max) | ours ≤ {other} |",
                    "|---|---|---|"]
            for label, ratios in rows:
                s = spread(ratios)
                verdict = "—" if s is None else ("yes" if s[0] <= 1.0 else "**no**")
                out.append(f"| {label} | {_cell(s, 2)} | {verdict} |")
    rounds = sorted({r["round"] for r in runs if r.get("tray_minutes")})
    head = "| minute | " + " | ".join(f"{p} CPU (s) | {p} cs | of which its own process" for p in programs) + " |"
    out += ["", "By minute (median over the rounds; \"its own process\": kestrune, or chromium's browser process, "
            "without their web, network and other helper processes):", "", head,
            "|" + "---|" * (1 + 3 * len(programs))]
    for i in range(minutes):
        cells = []
        for p in programs:
            at = [r["tray_minutes"][i] for r in runs
                  if r["program"] == p and len(r.get("tray_minutes", [])) > i]
            cells.append("—" if not at else f"{statistics.median(m['cpu_s'] for m in at):.3f}")
            cells.append("—" if not at else f"{statistics.median(m['switches'] for m in at):.0f}")
            own = [m["own_switches"] for m in at if "own_switches" in m]
            cells.append(f"{statistics.median(own):.0f}" if own else "—")
        out.append(f"| {i + 1} | " + " | ".join(cells) + " |")
    out += ["", f"Where it goes (mean per minute over {len(rounds)} round(s), by process / thread name):", ""]
    for p in programs:
        rows = thread_breakdown(runs, p, "traywin", top=14)
        if rows:
            out.append(f"- {TITLES[p]}: " + "; ".join(
                f"{pc}/{tc}{' ×' + str(n) if n > 1 else ''} {cpu:.3f} s, {sw:.0f} cs"
                for cpu, sw, n, (pc, tc) in rows if cpu > 0 or sw > 0))
    return out + [""]


def runs_table(runs):
    lines = ["| round | order | program | " + " | ".join(h for _, h, _, _ in METRICS) +
             " | other CPU load during the idle windows (s) | checks |",
             "|" + "---|" * (len(METRICS) + 5)]
    for r in sorted(runs, key=lambda r: (r["round"], r["position"])):
        cells = [("—" if r.get(k) is None else _fmt(r[k], d)) for k, _, _, d in METRICS]
        other = "—" if r.get("idle_other_cpu_s") is None else " / ".join(
            f"{r[k]:.1f}" for k in ("idle_other_cpu_s", "timer_other_cpu_s", "tray_other_cpu_s") if k in r)
        checks = ", ".join(r.get("checks", [])) or "—"
        lines.append(f"| {r['round']} | {r['position'] + 1} | {r['program']} | " + " | ".join(cells) +
                     f" | {other} | {checks} |")
    return lines


def render(runs, programs, meta):
    out = ["# Benchmark results", ""]
    out += [f"- Date: {meta['date']}",
            f"- Machine: {meta['machine']}",
            f"- Cores (`nproc`): {meta['nproc']}",
            f"- Software: {meta['software']}",
            f"- Command: `{meta['command']}`",
            f"- Plan: {meta['plan']}",
            f"- Noise: {meta['noise']}", ""]
    if meta.get("tray_window"):
        out += tray_window_lines(runs, programs, meta)
    out += ["## Figures (median, min–max over the rounds)", ""] + figures_table(runs, programs) + [""]
    out += [f"PSS is the whole process tree's, {meta['settle']:g} s after ready. Idle CPU is seconds of CPU time "
            f"(user + system, reaped children included) of the whole tree over a {meta['idle']:g} s window; "
            "context switches are voluntary + involuntary of all its threads over the same window.", ""]
    if "ours" in programs and len(programs) > 1:
        out += ["## Paired ratios (ours / other, per round; median, min–max)", ""] + ratios_table(runs, programs)
        out += ["", "## Targets", ""] + targets_lines(runs) + [""]
    out += ["## Where the memory goes (median PSS by process, MiB)", ""]
    for p in programs:
        rows = memory_breakdown(runs, p)
        private = spread([sum(row[4] for row in r["pss_rows"]) / 1024 for r in runs
                          if r["program"] == p and r.get("pss_rows")])
        out.append(f"- {TITLES[p]}: " + ", ".join(f"{comm} ×{n} {mib:.1f}" if n > 1 else f"{comm} {mib:.1f}"
                                                  for mib, n, comm in rows) +
                   f"; private memory (USS) of the tree {_cell(private, 1)}")
    out += ["", "PSS divides every shared page among all processes mapping it, machine-wide: other WebKit or "
            "chromium programs running at the same time lower it, so the runner waits for them to end and flags "
            "a sample taken beside them. USS (pages mapped by one process only) does not depend on them."]
    out += ["", "## CPU used from start to ready (median, s)", ""]
    for p in programs:
        total, rows = startup_breakdown(runs, p)
        if total:
            out.append(f"- {TITLES[p]}: {_cell(total, 2)} in all; " +
                       ", ".join(f"{label} {cpu:.2f}" for cpu, label in rows))
    out += ["", f"## Where the idle CPU goes (mean per {meta['idle']:g} s window, by process / thread name)", ""]
    for phase, label in (("idle", "no timer"), ("timer", "timer running"), ("tray", "in the tray")):
        for p in programs:
            rows = thread_breakdown(runs, p, phase)
            if not rows:
                continue
            out.append(f"- {TITLES[p]}, {label}: " + "; ".join(
                f"{pc}/{tc}{' ×' + str(n) if n > 1 else ''} {cpu:.2f} s, {sw:.0f} cs"
                for cpu, sw, n, (pc, tc) in rows if cpu > 0 or sw > 0))
    out += ["", "## Every run", ""] + runs_table(runs) + [""]
    return "\n".join(out)


def write_results(path, text):
    """Writes the report, keeping the notes below NOTES_MARK of an existing file."""
    notes = "\n\n" + NOTES_MARK + "\n"
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
        if NOTES_MARK in old:
            notes = "\n\n" + NOTES_MARK + old.split(NOTES_MARK, 1)[1]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.rstrip("\n") + notes)
