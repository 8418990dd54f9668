#!/usr/bin/env python3
"""Compares two processes' memory by mapping, from the smaps dumps bench/inspect.py
writes (inspect-<program>-smaps.json): which mappings make the difference.

    bench/smaps_diff.py OUT_DIR/inspect-ours-smaps.json OUT_DIR/inspect-floor-smaps.json [PROCESS]

PROCESS picks the process by its label ("kestrune", "bench_floor",
"WebKitWebProcess"; the first of that kind; default: the first process)."""

import json
import sys


def pick(dump, label):
    keys = list(dump)
    if label:
        keys = [k for k in keys if k.split(" ", 1)[1] == label] or keys
    return keys[0], dump[keys[0]]


def main():
    a_path, b_path = sys.argv[1:3]
    labels = sys.argv[3:5] if len(sys.argv) > 3 else [None, None]
    if len(labels) == 1:
        labels.append(labels[0])
    with open(a_path) as f:
        a_name, a = pick(json.load(f), labels[0])
    with open(b_path) as f:
        b_name, b = pick(json.load(f), labels[1])
    print(f"{a_name} minus {b_name} (MiB):        PSS    private")
    rows = []
    for name in set(a) | set(b):
        pa, ua = a.get(name, [0, 0])
        pb, ub = b.get(name, [0, 0])
        rows.append(((ua - ub) / 1024, (pa - pb) / 1024, name))
    total_p = sum(r[1] for r in rows)
    total_u = sum(r[0] for r in rows)
    for du, dp, name in sorted(rows, key=lambda r: abs(r[0]) + abs(r[1]), reverse=True)[:25]:
        if abs(du) >= 0.05 or abs(dp) >= 0.05:
            print(f"  {dp:+8.2f} {du:+8.2f}  {name}")
    print(f"  {total_p:+8.2f} {total_u:+8.2f}  in all")


if __name__ == "__main__":
    main()
