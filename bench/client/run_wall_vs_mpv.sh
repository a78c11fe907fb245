#!/usr/bin/env bash
# The client's 16-pane grid against a general-purpose player showing the same 16 streams as a
# wall: mpv from Debian, software decoding, one window, each stream scaled to the client's pane
# size with the same scaler (fast bilinear), the wall drawn through X11 on the same private Xvfb.
# The content is the same camera-like 1280x720 25 fps stream: the client gets it live from 16
# simulated cameras, mpv plays 16 copies of one camera's capture at its own pace. mpv runs twice,
# with its default decoder threads and with one decoding thread per stream as the client has.
# Everything runs on loopback. Prints CPU over the same window and the ratios, judged.
# Usage: bench/client/run_wall_vs_mpv.sh [build-dir] [seconds=30]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-30}
cameras=16
for b in devsim vantor vantor-cli; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
command -v mpv >/dev/null || { echo "this bench needs mpv (apt-get install mpv)"; exit 1; }
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

bench_camera_fleet "$work/fleet.xml" VWAL Wall $cameras
bench_devsim "$build/bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene || exit 1
# mpv needs timestamps: the capture goes into Matroska at 25 fps, long enough for the settling
# time and the window.
frames=$(( (seconds + 15) * 25 ))
bench_step "capture the stream" 90 \
  bench_capture_h264 "$build/bin/vantor-cli" VWAL000001SIMAA "$work" "$frames" || exit 1
bench_step "mux the capture" 60 ffmpeg -nostdin -loglevel error -y -framerate 25 -f h264 \
  -i "$work/live.h264" -c copy "$work/live.mkv" || exit 1

bench_xvfb 1920x1080 "$work" || exit 1
# The client's pane size in a 16-pane grid on this screen (its video area is three quarters of
# the width beside the device list).
pane_w=$(( (1920 * 3 / 4 - 253) / 4 )); pane_h=$(( (1080 * 13 / 16 - 51) / 4 ))

python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes $cameras
"$build/bin/vantor" --home "$work/home" --auto-login >"$work/client.log" 2>&1 &
client=$!
bench_pids+=($client)
sleep 20
kill -0 $client 2>/dev/null || { echo "bench step 'client' failed: it ended (see $work/client.log)" >&2; exit 1; }
bench_window_cpu $client "$seconds" || { echo "bench step 'client' failed while measuring" >&2; exit 1; }
client_cpu=$bench_cpu client_wall=$bench_wall client_kb=$bench_peak_kb
timeout 20 xwd -root -silent -out "$work/client.xwd" &&
  ffmpeg -nostdin -loglevel error -y -i "$work/client.xwd" "$build/bench-wall-client.png" || true
kill $client; wait $client 2>/dev/null || true

# wall THREADS: mpv showing the 16 copies in a 4x4 xstack of pane-sized pictures.
wall() {
  local threads=$1 graph inputs=() i pid
  graph=$(python3 - "$cameras" "$pane_w" "$pane_h" <<'PY'
import sys
n, w, h = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cols = 4
parts = [f"[vid{i + 1}]scale={w}:{h}:flags=fast_bilinear[s{i}]" for i in range(n)]
# xstack takes offsets as sums of named sizes: the k-th column starts at w0+w0+...
def off(k, name):
    return "+".join([name] * k) if k else "0"
layout = "|".join(f"{off(i % cols, 'w0')}_{off(i // cols, 'h0')}" for i in range(n))
parts.append("".join(f"[s{i}]" for i in range(n)) + f"xstack=inputs={n}:layout={layout}[vo]")
print(";".join(parts))
PY
)
  for i in $(seq 2 $cameras); do
    ln -sf "$work/live.mkv" "$work/copy$i.mkv"
    inputs+=("--external-file=$work/copy$i.mkv")
  done
  mpv --no-config --really-quiet --no-audio --hwdec=no --vo=x11 --vd-lavc-threads="$threads" \
    --no-border --geometry="$((pane_w * 4))x$((pane_h * 4))+0+0" --no-keepaspect-window \
    --lavfi-complex="$graph" "${inputs[@]}" "$work/live.mkv" >"$work/mpv-$threads.log" 2>&1 &
  pid=$!
  bench_pids+=($pid)
  sleep 10
  kill -0 $pid 2>/dev/null || { echo "bench step 'mpv wall' failed: it ended (see $work/mpv-$threads.log)" >&2; exit 1; }
  bench_window_cpu $pid "$seconds" || { echo "bench step 'mpv wall' failed while measuring" >&2; exit 1; }
  if [ "$threads" = 1 ]; then
    timeout 20 xwd -root -silent -out "$work/mpv.xwd" &&
      ffmpeg -nostdin -loglevel error -y -i "$work/mpv.xwd" "$build/bench-wall-mpv.png" || true
  fi
  kill $pid; wait $pid 2>/dev/null || true
}
wall 0
mpv_cpu=$bench_cpu mpv_wall=$bench_wall mpv_kb=$bench_peak_kb
wall 1
mpv1_cpu=$bench_cpu mpv1_wall=$bench_wall mpv1_kb=$bench_peak_kb

rate() { python3 -c "print(f'{$1 / $2:.2f}')"; }
echo
printf 'client (16 panes of %dx%d): %.2f s CPU over %.1f s, %.2f cores, RSS peak %d MB\n' \
  "$pane_w" "$pane_h" "$client_cpu" "$client_wall" "$(rate "$client_cpu" "$client_wall")" $((client_kb / 1024))
printf 'mpv wall, default threads:  %.2f s CPU over %.1f s, %.2f cores, RSS peak %d MB\n' \
  "$mpv_cpu" "$mpv_wall" "$(rate "$mpv_cpu" "$mpv_wall")" $((mpv_kb / 1024))
printf 'mpv wall, one decode thread: %.2f s CPU over %.1f s, %.2f cores, RSS peak %d MB\n' \
  "$mpv1_cpu" "$mpv1_wall" "$(rate "$mpv1_cpu" "$mpv1_wall")" $((mpv1_kb / 1024))
c=$(rate "$client_cpu" "$client_wall")
bench_judge "client / mpv (default threads)" "$(rate "$c" "$(rate "$mpv_cpu" "$mpv_wall")")" 1.0
bench_judge "client / mpv (one decode thread)" "$(rate "$c" "$(rate "$mpv1_cpu" "$mpv1_wall")")" 1.0
echo "Screenshots: $build/bench-wall-client.png $build/bench-wall-mpv.png"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$bench_over" -eq 0 ]
