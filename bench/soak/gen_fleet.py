#!/usr/bin/env python3
"""Writes the soak fleet: 64 simulated devices of every kind with small pictures, so that a
2-core machine can run the simulator, the client and the faults together.

Usage: gen_fleet.py OUT.xml
"""
import sys

# (kind, count, extra attributes)
MIX = [
    ("camera", 34, ""),
    ("camera-noptz", 8, ""),
    ("alarm-camera", 6, ' alarmIntervalMs="45000"'),
    ("doorbell", 4, ""),
    ("doorbell", 2, ' battery="1" sleepAfterMs="3600000"'),
    ("switch", 6, ""),
    ("wvr", 4, ""),
]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    # Kinds interleaved, so the first panes (given in list order) show every kind.
    queues = [[(kind, extra)] * count for kind, count, extra in MIX]
    order = []
    while any(queues):
        for q in queues:
            if q:
                order.append(q.pop())
    rows = ["<fleet>"]
    n = 0
    for kind, extra in order:
        n += 1
        battery = "battery" in extra
        dev_id = f"XBELL{n:05d}SIMAA" if battery else f"VSIM{n + 100:06d}SIMAA"
        rows.append(
            f'  <device id="{dev_id}" name="{kind} {n}" kind="{kind}" user="admin"'
            f' password="admin" width="320" height="180" fps="10" subWidth="160"'
            f' subHeight="90" subFps="5" recordings="0"{extra}/>')
    rows.append("</fleet>")
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
