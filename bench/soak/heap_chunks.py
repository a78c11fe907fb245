#!/usr/bin/env python3
"""What fills the main allocator arena of a running process: walks the C library's chunks in
the process's [heap] mapping (read from /proc/PID/mem, no stop), and prints the in-use chunks
by size, or with --diff the change between two saved walks, largest growth first. With
--owners SIZE it also names what points at the chunks of that size (the enclosing chunk's
size, the pointer's offset in it, and its first word when that is inside a library: a
virtual table), which tells the owning class.

The walk reads glibc's chunk headers (size word at offset 8, PREV_INUSE in the next chunk),
which a concurrent malloc may change under it: the walk stops at the first header that does
not chain, and reports how far it got.

Usage: heap_chunks.py PID [--save FILE] [--owners SIZE]
       heap_chunks.py --diff OLD.json NEW.json
"""
import argparse
import bisect
import collections
import json
import struct
import sys


def maps_of(pid):
    out = []
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            p = line.split()
            lo, hi = (int(x, 16) for x in p[0].split("-"))
            out.append((lo, hi, p[1], int(p[2], 16), p[5] if len(p) > 5 else ""))
    return out


def read(mem, lo, n):
    try:
        mem.seek(lo)
        return mem.read(n)
    except OSError:
        return None


def walk(data):
    """(offset, size, in use) of each chunk from the heap's start, as far as they chain."""
    chunks, p = [], 0
    while p + 16 <= len(data):
        size = struct.unpack_from("<Q", data, p + 8)[0] & ~7
        if size < 32 or p + size > len(data):
            break
        nxt = p + size
        used = (struct.unpack_from("<Q", data, nxt + 8)[0] & 1) if nxt + 16 <= len(data) else 1
        chunks.append((p, size, bool(used)))
        p = nxt
    return chunks, p


def owners(pid, maps, mem, heap_lo, data, chunks, size):
    targets = {heap_lo + off + 16 for off, s, used in chunks if s == size and used}
    starts = sorted(off for off, _, _ in chunks)
    by_start = {off: s for off, s, _ in chunks}
    found = collections.Counter()
    for lo, hi, perm, _, name in maps:
        if not perm.startswith("rw") or (name and name != "[heap]" and not name.startswith("[stack")):
            continue
        if hi - lo > (80 << 20):
            continue
        d = data if name == "[heap]" else read(mem, lo, hi - lo)
        if not d:
            continue
        for i in range(0, len(d) - 7, 8):
            if struct.unpack_from("<Q", d, i)[0] not in targets:
                continue
            at = lo + i
            if name != "[heap]":
                found[("outside the heap", name or "anonymous", "")] += 1
                continue

            s = starts[bisect.bisect_right(starts, at - heap_lo) - 1]
            first = struct.unpack_from("<Q", data, s + 16)[0]
            lib = next((f"{n}+{first - l + o:#x}" for l, h, _, o, n in maps
                        if l <= first < h and n.startswith("/")), "")
            found[(by_start[s], at - (heap_lo + s + 16), lib)] += 1
    print(f"chunks of {size} bytes in use: {len(targets)}; pointed at from:")
    for (where, offset, lib), n in found.most_common(15):
        print(f"  {n:5d}  chunk {where}, offset {offset} {lib}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pid", type=int, nargs="?")
    ap.add_argument("--save")
    ap.add_argument("--owners", type=int)
    ap.add_argument("--diff", nargs=2)
    a = ap.parse_args()
    if a.diff:
        old, new = ({int(k): v for k, v in json.load(open(f)).items()} for f in a.diff)
        total = lambda h: sum(k * v for k, v in h.items()) // 1024
        print(f"in use: {total(old)} -> {total(new)} kB")
        for s in sorted(set(old) | set(new), key=lambda s: (new.get(s, 0) - old.get(s, 0)) * s,
                        reverse=True)[:15]:
            print(f"  {s:8d} B  {old.get(s, 0):6d} -> {new.get(s, 0):6d}  "
                  f"{(new.get(s, 0) - old.get(s, 0)) * s // 1024:+6d} kB")
        return 0
    if a.pid is None:
        ap.error("PID or --diff")
    maps = maps_of(a.pid)
    heap = next((m for m in maps if m[4] == "[heap]"), None)
    if heap is None:
        print("heap_chunks: no [heap] mapping", file=sys.stderr)
        return 1
    with open(f"/proc/{a.pid}/mem", "rb", 0) as mem:
        data = read(mem, heap[0], heap[1] - heap[0])
        chunks, end = walk(data)
        hist = collections.Counter(s for _, s, used in chunks if used)
        free = sum(s for _, s, used in chunks if not used)
        if a.save:
            with open(a.save, "w") as f:
                json.dump(hist, f)
        print(f"[heap] {len(data) // 1024} kB, walked {end // 1024} kB, {len(chunks)} chunks, "
              f"in use {sum(k * v for k, v in hist.items()) // 1024} kB, free {free // 1024} kB")
        for s, n in sorted(hist.items(), key=lambda kv: -kv[0] * kv[1])[:15]:
            print(f"  {s:8d} B x {n:6d} = {s * n // 1024:6d} kB")
        if a.owners:
            owners(a.pid, maps, mem, heap[0], data, chunks, a.owners)
    return 0


if __name__ == "__main__":
    sys.exit(main())
