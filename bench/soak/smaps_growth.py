#!/usr/bin/env python3
"""Which mappings of a process hold its resident growth: samples /proc/PID/smaps every
--every seconds until the process ends (or --count samples), and prints, per kind of mapping
(heap, thread arenas, stacks, other anonymous, shared memory, each file), the resident size at
the first and last sample and the change, largest growth first.

Usage: smaps_growth.py PID [--every S] [--count N] [--out FILE]
"""
import argparse
import collections
import os
import sys
import time


def classify(name, size_kb, perms):
    if name == "[heap]":
        return "[heap]"
    if name.startswith("[stack"):
        return "[stack]"
    if name.startswith("/SYSV") or name.startswith("/dev/shm") or name.startswith("/memfd:"):
        return "shm " + name.split(" ")[0]
    if name.startswith("/"):
        return name
    if name.startswith("["):
        return name
    # Anonymous: a thread arena reserves 64 MiB (HEAP_MAX), a thread stack 8 MiB plus a guard.
    if size_kb == 65536 or (size_kb < 65536 and size_kb > 60000):
        return "anon arena-size"
    if size_kb in (8192, 8196, 8188, 8200):
        return "anon stack-size"
    return "anon other" if perms.startswith("rw") else "anon " + perms


def sample(pid):
    out = collections.Counter()
    counts = collections.Counter()
    try:
        with open(f"/proc/{pid}/smaps") as f:
            key = None
            for line in f:
                parts = line.split()
                if not parts:
                    continue
                if "-" in parts[0] and not parts[0].endswith(":"):
                    lo, hi = (int(x, 16) for x in parts[0].split("-"))
                    name = " ".join(parts[5:]) if len(parts) > 5 else ""
                    key = classify(name, (hi - lo) // 1024, parts[1])
                    counts[key] += 1
                elif parts[0] == "Rss:" and key is not None:
                    out[key] += int(parts[1])
    except (FileNotFoundError, ProcessLookupError):
        return None, None
    return out, counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pid", type=int)
    ap.add_argument("--every", type=float, default=30)
    ap.add_argument("--count", type=int, default=0)
    ap.add_argument("--out")
    a = ap.parse_args()
    log = open(a.out, "w") if a.out else sys.stdout
    first = last = None
    first_n = last_n = None
    n = 0
    while a.count == 0 or n < a.count:
        s, c = sample(a.pid)
        if s is None:
            break
        if first is None:
            first, first_n = s, c
        last, last_n = s, c
        total = sum(s.values())
        print(f"{time.strftime('%H:%M:%S')} rss {total} kB maps {sum(c.values())} "
              + " ".join(f"{k}={v}" for k, v in s.most_common(6)), file=log, flush=True)
        n += 1
        time.sleep(a.every)
    if first is None:
        print("smaps_growth: no such process", file=sys.stderr)
        return 1
    keys = set(first) | set(last)
    rows = sorted(keys, key=lambda k: last.get(k, 0) - first.get(k, 0), reverse=True)
    print("growth by mapping (kB: first -> last, change; mappings first -> last):", file=log)
    for k in rows:
        d = last.get(k, 0) - first.get(k, 0)
        if d == 0 and first_n.get(k, 0) == last_n.get(k, 0):
            continue
        print(f"  {d:+8d}  {first.get(k, 0):8d} -> {last.get(k, 0):8d}  "
              f"[{first_n.get(k, 0)} -> {last_n.get(k, 0)}]  {k}", file=log)
    log.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
