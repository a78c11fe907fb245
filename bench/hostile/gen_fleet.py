#!/usr/bin/env python3
"""Writes the hostile benchmark's fleet: a few cameras over P2P, two cameras reached directly
over HTTP (on loopback ports from BASE_PORT on) and a recorder, with small pictures.

Usage: gen_fleet.py OUT.xml BASE_PORT
"""
import sys


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    base = int(sys.argv[2])
    common = (' user="admin" password="admin" width="320" height="180" fps="10"'
              ' subWidth="160" subHeight="90" subFps="5" recordings="0"')
    rows = ["<fleet>"]
    for n in range(1, 5):
        rows.append(f'  <device id="VHOS{n:06d}SIMAA" name="camera {n}" kind="camera"{common}/>')
    for n in range(5, 7):
        rows.append(f'  <device id="VHOS{n:06d}SIMAA" name="direct {n}" kind="camera"'
                    f' p2p="0" host="127.0.0.1" httpPort="{base + n}"{common}/>')
    rows.append(f'  <device id="VHOS{7:06d}SIMAA" name="recorder 7" kind="wvr"{common}/>')
    rows.append("</fleet>")
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
