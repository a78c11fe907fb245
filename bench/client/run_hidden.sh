#!/usr/bin/env bash
# What a grid nobody sees costs: the client showing 16 simulated 1280x720 25 fps cameras in a
# 16-pane grid on a private Xvfb, its CPU over a window while visible, then while another window
# covers the whole screen, then while the client's window is unmapped (as a minimised window
# is), in the same run. After each hidden phase: how long until every pane shows a new picture
# (the streams' key frames come every 2 s; the goal is one key-frame interval).
# Everything runs on loopback.
# Usage: bench/client/run_hidden.sh [build-dir] [seconds=20]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
cameras=16
key_interval_s=2
for b in devsim vantor; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

bench_camera_fleet "$work/fleet.xml" VHID Hidden $cameras
bench_devsim "$build/bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene || exit 1
bench_xvfb 1920x1080 "$work" || exit 1
python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes $cameras
"$build/bin/vantor" --home "$work/home" --auto-login >"$work/client.log" 2>&1 &
client=$!
bench_pids+=($client)
sleep 20
kill -0 $client 2>/dev/null || { echo "bench step 'client' failed: it ended (see $work/client.log)" >&2; exit 1; }

shot() {
  timeout 20 xwd -root -silent -out "$work/shot.xwd" &&
    ffmpeg -nostdin -loglevel error -i "$work/shot.xwd" -f rawvideo -pix_fmt gray -
}
# The pixels that move while the grid is live: two shots a second apart.
shot >"$work/live1.gray"; sleep 1; shot >"$work/live2.gray"

# fresh NAME COVERED_SHOT: seconds until 90 % of the moving pixels differ from the covered
# screen, polled about every 100 ms for at most 4 key-frame intervals.
fresh() {
  local start now
  start=$(date +%s.%N)
  for _ in $(seq 80); do
    shot >"$work/after.gray"
    if python3 - "$work/live1.gray" "$work/live2.gray" "$2" "$work/after.gray" ${BENCH_DEBUG:+debug} <<'PY'
import sys
a, b, covered, after = (open(p, "rb").read() for p in sys.argv[1:5])
moving = [i for i in range(0, len(a), 7) if abs(a[i] - b[i]) > 6]
changed = sum(1 for i in moving if abs(after[i] - covered[i]) > 6)
if len(sys.argv) > 5:
    print(f"  {changed}/{len(moving)} moving pixels changed", file=sys.stderr)
sys.exit(0 if moving and changed >= 0.9 * len(moving) else 1)
PY
    then
      now=$(date +%s.%N)
      python3 -c "print(f'{$now - $start:.2f}')"
      return 0
    fi
    sleep 0.05
  done
  echo "never"
}

bench_window_cpu $client "$seconds" || exit 1
visible_cpu=$bench_cpu visible_wall=$bench_wall

# Covered: a plain window over the whole screen.
xlogo -geometry 1920x1080+0+0 >/dev/null 2>&1 &
cover=$!
bench_pids+=($cover)
sleep 2
bench_window_cpu $client "$seconds" || exit 1
covered_cpu=$bench_cpu covered_wall=$bench_wall
shot >"$work/covered.gray"
kill $cover; wait $cover 2>/dev/null || true
covered_back=$(fresh covered "$work/covered.gray")

# Unmapped, as a minimised window: the client's top-level window(s) on this display.
tops=
for w in $(xwininfo -root -children | awk '/"Vantor/ {print $1}'); do
  # Only what shows: the client keeps other top-level windows (full screen, dialogs) unmapped.
  xwininfo -id "$w" | grep -q IsViewable && tops="$tops $w"
done
[ -n "$tops" ] || { echo "bench step 'find the client window' failed" >&2; exit 1; }
python3 - unmap $tops <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
for w in sys.argv[2:]:
    (x.XUnmapWindow if sys.argv[1] == "unmap" else x.XMapWindow)(ctypes.c_void_p(d), ctypes.c_ulong(int(w, 16)))
x.XSync(ctypes.c_void_p(d), 0)
PY
sleep 2
shot >"$work/unmapped.gray"
bench_window_cpu $client "$seconds" || exit 1
unmapped_cpu=$bench_cpu unmapped_wall=$bench_wall
python3 - map $tops <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
for w in sys.argv[2:]:
    x.XMapWindow(ctypes.c_void_p(d), ctypes.c_ulong(int(w, 16)))
x.XSync(ctypes.c_void_p(d), 0)
PY
unmapped_back=$(fresh unmapped "$work/unmapped.gray")
timeout 20 xwd -root -silent -out "$work/back.xwd" &&
  ffmpeg -nostdin -loglevel error -y -i "$work/back.xwd" "$build/bench-hidden-back.png" || true

rate() { python3 -c "print(f'{$1 / $2:.3f}')"; }
echo
printf 'visible:  %.2f s CPU over %.1f s (%s cores)\n' "$visible_cpu" "$visible_wall" "$(rate "$visible_cpu" "$visible_wall")"
printf 'covered:  %.2f s CPU over %.1f s (%s cores); every pane live again %s s after uncovering\n' \
  "$covered_cpu" "$covered_wall" "$(rate "$covered_cpu" "$covered_wall")" "$covered_back"
printf 'unmapped: %.2f s CPU over %.1f s (%s cores); every pane live again %s s after mapping\n' \
  "$unmapped_cpu" "$unmapped_wall" "$(rate "$unmapped_cpu" "$unmapped_wall")" "$unmapped_back"
v=$(rate "$visible_cpu" "$visible_wall")
bench_judge "covered / visible CPU" "$(rate "$(rate "$covered_cpu" "$covered_wall")" "$v")" 0.05
bench_judge "unmapped / visible CPU" "$(rate "$(rate "$unmapped_cpu" "$unmapped_wall")" "$v")" 0.05
bench_judge "live again after uncovering (s)" "${covered_back/never/99}" "$key_interval_s"
bench_judge "live again after mapping (s)" "${unmapped_back/never/99}" "$key_interval_s"
echo "Screenshot after showing again: $build/bench-hidden-back.png"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$bench_over" -eq 0 ]
