"""Medians with min–max, paired per-round ratios and the targets they are checked against."""

import statistics

PROGRAMS = ("ours", "floor", "chromium")

# (key, heading, unit, decimals)
METRICS = (
    ("ready_s", "start→ready", "s", 2),
    ("pss_mib", "PSS after ready", "MiB", 1),
    ("idle_cpu_s", "idle CPU, no timer", "s", 2),
    ("idle_switches", "context switches, no timer", "", 0),
    ("timer_cpu_s", "idle CPU, timer running", "s", 2),
    ("timer_switches", "context switches, timer running", "", 0),
    ("tray_cpu_s", "CPU in the tray, timer running", "s", 2),
    ("tray_switches", "context switches in the tray", "", 0),
)

# Our program against the others, as the median of the per-round ratios. The
# idle CPU against the floor is meant for the static pages (--static), where
# neither page has timers of its own.
TARGETS = (
    ("ready_s", "floor", 0.85),
    ("ready_s", "chromium", 0.70),
    ("pss_mib", "floor", 0.85),
    ("pss_mib", "chromium", 0.55),
    ("idle_cpu_s", "floor", 1.20),
    ("tray_cpu_s", "chromium", 0.25),
)


def spread(values):
    """(median, min, max) or None for no values."""
    values = [v for v in values if v is not None]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def values(runs, program, key):
    return [r[key] for r in runs if r["program"] == program and r.get(key) is not None]


def paired_ratios(runs, key, other):
    """ours/other for every round where both have the figure (other > 0)."""
    by_round = {}
    for r in runs:
        if r.get(key) is not None:
            by_round.setdefault(r["round"], {})[r["program"]] = r[key]
    ratios = []
    for rnd in sorted(by_round):
        pair = by_round[rnd]
        if "ours" in pair and other in pair and pair[other] > 0:
            ratios.append(pair["ours"] / pair[other])
    return ratios


def check_targets(runs):
    """[(key, other, limit, (median, min, max) of the ratios or None, met or None)]."""
    rows = []
    for key, other, limit in TARGETS:
        s = spread(paired_ratios(runs, key, other))
        rows.append((key, other, limit, s, None if s is None else s[0] <= limit))
    return rows
