#!/usr/bin/env bash
# Automatic stream choice under load: simulated 1280x720 25 fps cameras (640x360 25 fps
# sub-stream, camera-like pictures) in a grid on a 1920x1080 screen, the client in one process
# (vantor_grid_load) measuring its CPU time and the frames its panes showed against those they
# received. Alternating rounds of 16 panes on the main stream and 16 panes on Auto give the
# CPU ratio; a last round puts 64 cameras on Auto in a 64-pane grid.
# Everything runs on loopback and on a private Xvfb.
# PROFILE picks the main streams (720p-h264, 1080p-h264, 1080p-h265; the sub-stream stays
# 640x360 in the same codec). Auto must cost at most half of the main streams: its sub-streams
# have a quarter of the main's pixels (a ninth at 1080p).
# Usage: bench/client/run_auto_stream.sh [build-dir] [seconds=30] [rounds=2] [profile=720p-h264]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-30}
rounds=${3:-2}
profile=${4:-720p-h264}
for b in devsim vantor_grid_load; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_profile "$profile" || exit 1
bench_tmpdir
work=$bench_tmp
bench_xvfb 1920x1080 "$work"

# One round: CAMERAS cameras with stream choice MODE; prints vantor_grid_load's lines.
round() {
  local mode=$1 cameras=$2 dir="$work/r$1x$2"
  rm -rf "$dir"; mkdir -p "$dir"
  bench_camera_fleet "$dir/fleet.xml" VAUT Auto "$cameras" \
    "subWidth=\"640\" subHeight=\"360\" subFps=\"25\"${bench_codec_attr:+ $bench_codec_attr}"
  bench_devsim "$build/bin/devsim" "$dir/fleet.xml" "$dir/devsim.log" --content scene \
    --control "$dir/devsim.sock"
  local sim=$bench_devsim_pid
  python3 "$root/scripts/demo_home.py" "$dir/fleet.xml" "$dir/home" --panes "$cameras" \
    --video-mode "$mode"
  "$build/bin/vantor_grid_load" --home "$dir/home" --settle-s 20 --seconds "$seconds" \
    2>"$dir/client.log" || { echo "grid load failed (mode $mode, $cameras cameras)"; tail "$dir/client.log"; }
  kill $sim 2>/dev/null || true
  wait $sim 2>/dev/null || true
}

cpu_of() { awk -F'[: ]+' '/^cpu s:/ {print $3}' "$1"; }
ratios=()
for r in $(seq 1 "$rounds"); do
  round 0 16 >"$work/main.txt"
  round 4 16 >"$work/auto.txt"
  echo "round $r, 16 panes, main streams:"; sed 's/^/  /' "$work/main.txt"
  echo "round $r, 16 panes, Auto:"; sed 's/^/  /' "$work/auto.txt"
  ratio=$(python3 -c "print(f'{$(cpu_of "$work/auto.txt") / $(cpu_of "$work/main.txt"):.2f}')")
  ratios+=("$ratio")
  echo "  CPU Auto / main: $ratio"
done
echo "64 panes, Auto:"
round 4 64 | sed 's/^/  /'
echo "streams: $profile (${BENCH_WIDTH}x${BENCH_HEIGHT}), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU Auto / main over the rounds: ${ratios[*]}"
mean=$(python3 -c "import sys; r = [float(x) for x in sys.argv[1:]]; print(f'{sum(r) / len(r):.2f}')" "${ratios[@]}")
bench_judge "Auto / main streams, client CPU (mean)" "$mean" 0.5
[ "$bench_over" -eq 0 ]
