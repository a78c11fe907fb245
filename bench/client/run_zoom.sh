#!/usr/bin/env bash
# The digital zoom's cost: simulated 1280x720 25 fps cameras (camera-like pictures) in a grid on
# a 1920x1080 screen, the client in one process (vantor_grid_load) measuring its CPU time, once
# with the whole pictures and once with every pane zoomed in (4 presses of '+', about 2.4x),
# in the same script: 16 panes, then one pane filling the grid. The part shown is cut out
# before scaling, so a zoomed pane must cost no more than an unzoomed one: the script fails when
# zoomed / unzoomed CPU is above the bound (default 1.15; the runs' own spread is some 5%).
# Everything runs on loopback and on a private Xvfb.
# Usage: bench/client/run_zoom.sh [build-dir] [seconds=20] [bound=1.15]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
bound=${3:-1.15}
for b in devsim vantor_grid_load; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp
bench_xvfb 1920x1080 "$work"

# One run: CAMERAS cameras in as many panes, zoomed by STEPS presses; prints the tool's lines.
run() {
  local cameras=$1 steps=$2 dir="$work/r$1z$2"
  rm -rf "$dir"; mkdir -p "$dir"
  bench_camera_fleet "$dir/fleet.xml" VZOM Zoom "$cameras"
  bench_devsim "$build/bin/devsim" "$dir/fleet.xml" "$dir/devsim.log" --content scene \
    --control "$dir/devsim.sock"
  local sim=$bench_devsim_pid
  python3 "$root/scripts/demo_home.py" "$dir/fleet.xml" "$dir/home" --panes "$cameras"
  "$build/bin/vantor_grid_load" --home "$dir/home" --settle-s 10 --seconds "$seconds" \
    --zoom "$steps" 2>"$dir/client.log" || { echo "grid load failed ($cameras panes, zoom $steps)"; tail "$dir/client.log"; }
  kill $sim 2>/dev/null || true
  wait $sim 2>/dev/null || true
}

cpu_of() { awk -F'[: ]+' '/^cpu s:/ {print $3}' "$1"; }
zoomed_of() { awk -F': ' '/^panes zoomed:/ {print $2}' "$1"; }
status=0
for panes in 16 1; do
  run "$panes" 0 >"$work/plain.txt"
  run "$panes" 4 >"$work/zoom.txt"
  echo "$panes panes, whole pictures:"; sed 's/^/  /' "$work/plain.txt"
  echo "$panes panes, zoomed:"; sed 's/^/  /' "$work/zoom.txt"
  if [ "$(zoomed_of "$work/zoom.txt")" != "$panes" ]; then
    echo "  FAIL: not every pane took the zoom"; status=1; continue
  fi
  ratio=$(python3 -c "print(f'{$(cpu_of "$work/zoom.txt") / $(cpu_of "$work/plain.txt"):.3f}')")
  if python3 -c "import sys; sys.exit(0 if $ratio <= $bound else 1)"; then
    echo "  CPU zoomed / whole: $ratio (bound $bound): ok"
  else
    echo "  CPU zoomed / whole: $ratio (bound $bound): FAIL"; status=1
  fi
done
exit $status
