#!/usr/bin/env python3
"""Whether video moves in all four panes of a 2x2 grid, from two grey screenshots of the
compositor's output taken a moment apart: cells of CELL x CELL pixels (sampled every STEP) with
changed pixels; their bounding box must be the grid's size (a dead column or row of panes makes
it half as wide or tall) and each of its quarters must hold moving cells. Prints the cells per
quarter and the box; exits 0 when every quarter has MIN_CELLS and the box is MIN_BOX square.

usage: four_panes_move.py A.gray B.gray WIDTH HEIGHT CELL STEP MIN_CELLS MIN_BOX"""
import sys

a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
w, h, cw, step, min_cells, min_box = map(int, sys.argv[3:9])
live = []
for r in range(h // cw):
    for c in range(w // cw):
        changed = sum(1 for y in range(r * cw, r * cw + cw, step)
                      for x in range(c * cw, c * cw + cw, step)
                      if abs(a[y * w + x] - b[y * w + x]) > 8)
        if changed >= 3:
            live.append((r, c))
if not live:
    print("no moving cells")
    sys.exit(1)
top, bottom = min(r for r, _ in live), max(r for r, _ in live) + 1
left, right = min(c for _, c in live), max(c for _, c in live) + 1
mr, mc = (top + bottom) / 2, (left + right) / 2
quarters = [0, 0, 0, 0]
for r, c in live:
    quarters[(r >= mr) * 2 + (c >= mc)] += 1
box = ((right - left) * cw, (bottom - top) * cw)
print(f"moving cells per quarter {quarters}, box {box[0]}x{box[1]} output pixels")
sys.exit(0 if min(quarters) >= min_cells and box[0] >= min_box and box[1] >= min_box else 1)
