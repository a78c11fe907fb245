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

# mpv_time SOCKET: mpv's playback position and the clock when it answered, in seconds, asked
# over its IPC socket (a wall busy with 16 streams may take a while to answer).
mpv_time() {
  timeout 35 python3 - "$1" <<'PY'
import json, socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.settimeout(30)
s.connect(sys.argv[1])
s.sendall(b'{"command": ["get_property", "playback-time"], "request_id": 1}\n')
buf = b""
while True:
    chunk = s.recv(4096)
    if not chunk:
        sys.exit(1)
    buf += chunk
    for line in buf.split(b"\n")[:-1]:
        msg = json.loads(line)
        if msg.get("request_id") == 1:
            print(msg["data"], time.monotonic())
            sys.exit(0)
PY
}

# wall THREADS: mpv showing the 16 copies in a 4x4 xstack of pane-sized pictures. Sets
# mpv_pace: seconds of video mpv played per second of the window; a wall that falls behind
# (a loaded machine) decodes fewer pictures, and its CPU is no measure of the same work.
wall() {
  local threads=$1 graph inputs=() i pid p0 p1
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
    --input-ipc-server="$work/mpv-$threads.sock" \
    --lavfi-complex="$graph" "${inputs[@]}" "$work/live.mkv" >"$work/mpv-$threads.log" 2>&1 &
  pid=$!
  bench_pids+=($pid)
  sleep 10
  kill -0 $pid 2>/dev/null || { echo "bench step 'mpv wall' failed: it ended (see $work/mpv-$threads.log)" >&2; exit 1; }
  p0=$(mpv_time "$work/mpv-$threads.sock") || { echo "bench step 'mpv position' failed: no answer on its IPC socket" >&2; exit 1; }
  bench_window_cpu $pid "$seconds" || { echo "bench step 'mpv wall' failed while measuring" >&2; exit 1; }
  p1=$(mpv_time "$work/mpv-$threads.sock") || { echo "bench step 'mpv position' failed: no answer on its IPC socket" >&2; exit 1; }
  mpv_pace=$(python3 -c "import sys; p0, c0, p1, c1 = map(float, sys.argv[1:]); print(f'{(p1 - p0) / (c1 - c0):.2f}')" $p0 $p1)
  if [ "$threads" = 1 ]; then
    timeout 20 xwd -root -silent -out "$work/mpv.xwd" &&
      ffmpeg -nostdin -loglevel error -y -i "$work/mpv.xwd" "$build/bench-wall-mpv.png" || true
  fi
  kill $pid; wait $pid 2>/dev/null || true
}
wall 0
mpv_cpu=$bench_cpu mpv_wall=$bench_wall mpv_kb=$bench_peak_kb mpv_pace0=$mpv_pace
wall 1
mpv1_cpu=$bench_cpu mpv1_wall=$bench_wall mpv1_kb=$bench_peak_kb mpv_pace1=$mpv_pace

rate() { python3 -c "print(f'{$1 / $2:.2f}')"; }
echo
printf 'client (16 panes of %dx%d): %.2f s CPU over %.1f s, %.2f cores, RSS peak %d MB\n' \
  "$pane_w" "$pane_h" "$client_cpu" "$client_wall" "$(rate "$client_cpu" "$client_wall")" $((client_kb / 1024))
printf 'mpv wall, default threads:  %.2f s CPU over %.1f s, %.2f cores, RSS peak %d MB, pace %s\n' \
  "$mpv_cpu" "$mpv_wall" "$(rate "$mpv_cpu" "$mpv_wall")" $((mpv_kb / 1024)) "$mpv_pace0"
printf 'mpv wall, one decode thread: %.2f s CPU over %.1f s, %.2f cores, RSS peak %d MB, pace %s\n' \
  "$mpv1_cpu" "$mpv1_wall" "$(rate "$mpv1_cpu" "$mpv1_wall")" $((mpv1_kb / 1024)) "$mpv_pace1"
c=$(rate "$client_cpu" "$client_wall")
bench_judge "client / mpv (default threads)" "$(rate "$c" "$(rate "$mpv_cpu" "$mpv_wall")")" 1.0
bench_judge "client / mpv (one decode thread)" "$(rate "$c" "$(rate "$mpv1_cpu" "$mpv1_wall")")" 1.0
# A wall that played slower than real time did less work than the client: the ratios above
# then say nothing, and the run fails rather than reporting a flattering or unfair figure.
bench_judge "mpv pace, default threads (video s / s)" "$mpv_pace0" 0.95 min
bench_judge "mpv pace, one decode thread (video s / s)" "$mpv_pace1" 0.95 min
echo "Screenshots: $build/bench-wall-client.png $build/bench-wall-mpv.png"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$bench_over" -eq 0 ]
