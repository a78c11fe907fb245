#!/usr/bin/env bash
# The pane scaler's fused halving against halving whole pictures first (vantor_scaler_ab), on
# one simulated camera's live stream (PROFILE as in run_bench.sh; H.264 only) decoded by 16
# decoders in turn, scaled to the 16-pane grid's pane size. Judged: the fused path costs at
# most nine tenths of the old one (it measured three quarters to four fifths). Everything runs
# on loopback.
# Usage: bench/client/run_scaler_ab.sh [build-dir] [pictures=8000] [profile=720p-h264]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
pictures=${2:-8000}
profile=${3:-720p-h264}
for b in devsim vantor-cli vantor_scaler_ab; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_profile "$profile" || exit 1
[ "$bench_raw_format" = h264 ] || { echo "the scaler bench decodes H.264 only"; exit 1; }
bench_tmpdir
work=$bench_tmp
bench_camera_fleet "$work/fleet.xml" VSAB Scaler 1
bench_devsim "$build/bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene || exit 1
bench_step "capture the stream" 90 \
  bench_capture_h264 "$build/bin/vantor-cli" VSAB000001SIMAA "$work" 200 || exit 1
pane_w=$(( (1920 * 3 / 4 - 253) / 4 )); pane_h=$(( (1080 * 13 / 16 - 51) / 4 ))
bench_step "scaler A/B" 600 "$build/bin/vantor_scaler_ab" "$work/live.h264" 16 "$pictures" \
  "$pane_w" "$pane_h" >"$work/ab.txt" || exit 1
echo "streams: $profile (${BENCH_WIDTH}x${BENCH_HEIGHT})"
cat "$work/ab.txt"
bench_judge "fused / two-step scaler CPU per picture" "$(awk -F': ' '/^fused\/two-step/ {print $2}' "$work/ab.txt")" 0.9
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$bench_over" -eq 0 ]
