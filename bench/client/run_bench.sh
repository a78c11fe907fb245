#!/usr/bin/env bash
# The client showing 16 simulated 1280x720 25 fps cameras in a 16-pane grid: CPU time and
# memory of the client over a measuring window, against `ffmpeg -f null` decoding the same
# number of frames of the same streams (captured from the simulator) in the same script, as
# fast as it can and at the cameras' pace (-re): a decoder that handles one picture of each of
# 16 streams in turn starts each with cold caches, which on some processors costs a fifth more
# than decoding one stream's pictures back to back, and a live viewer cannot avoid it.
# Everything runs on loopback; the client runs on a private Xvfb (X11, MIT-SHM), once more there
# with small panes decoded in full (VANTOR_FULL_DECODE=1), and on a private headless weston
# (Wayland, wl_shm sub-surfaces), with the same streams.
# PROFILE picks the streams: 720p-h264 (default), 1080p-h264 or 1080p-h265, the reference
# decoding the same frames with the same codec.
# Usage: bench/client/run_bench.sh [build-dir] [seconds=60] [profile=720p-h264]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-60}
profile=${3:-720p-h264}
cameras=16
for b in devsim vantor vantor-cli; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_profile "$profile" || exit 1
bench_tmpdir
work=$bench_tmp

# The fleet: distinct IDs (each picture carries its own label), all 1280x720 at 25 fps.
bench_camera_fleet "$work/fleet.xml" VBEN Bench $cameras "$bench_codec_attr"
bench_devsim "$build/bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene \
  --control "$work/devsim.sock"

# Reference input: 8 s of one camera's live stream, repeated to the frames of the whole window.
frames_per_stream=$((seconds * 25))
bench_step "capture the reference stream" 90 \
  bench_capture_h264 "$build/bin/vantor-cli" VBEN000001SIMAA "$work" "$frames_per_stream" || exit 1

# Client: a prepared data folder with the 16 cameras auto-started into 16 panes.
python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes 16
ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# measure NAME SERVER_PID: runs the client on the display set up in the environment and sets
# NAME_cpu, NAME_wall, NAME_peak_kb, NAME_hwm_kb and NAME_server_cpu (the display server's
# CPU over the same window: on Wayland the compositor does the enlarging and the composing).
measure() {
  local name=$1 server=$2 client c0 t0 s0 c1 t1 s1 kb peak_kb=0 end
  "$build/bin/vantor" --home "$work/home" --auto-login >"$work/client-$name.log" 2>&1 &
  client=$!
  bench_pids+=($client)
  # Let the start-up sequence connect every camera and the streams settle.
  sleep 20
  kill -0 $client 2>/dev/null || { echo "bench step 'client $name' failed: the client ended (see $work/client-$name.log)" >&2; exit 1; }
  c0=$(cpu_of $client); s0=$(cpu_of "$server"); t0=$(date +%s.%N)
  end=$(( $(date +%s) + seconds ))
  while [ "$(date +%s)" -lt "$end" ]; do
    kb=$(awk '/VmRSS/ {print $2}' "/proc/$client/status")
    [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    sleep 1
  done
  c1=$(cpu_of $client); s1=$(cpu_of "$server"); t1=$(date +%s.%N)
  if [ "$name" = wayland ] && ! grep -q libqwayland "/proc/$client/maps"; then
    echo "the Wayland run did not load Qt's wayland plugin" >&2
    exit 1
  fi
  printf -v "${name}_cpu" '%s' "$(python3 -c "print(($c1 - $c0) / $ticks)")"
  printf -v "${name}_server_cpu" '%s' "$(python3 -c "print(($s1 - $s0) / $ticks)")"
  printf -v "${name}_wall" '%s' "$(python3 -c "print($t1 - $t0)")"
  printf -v "${name}_peak_kb" '%s' "$peak_kb"
  printf -v "${name}_hwm_kb" '%s' "$(awk '/VmHWM/ {print $2}' "/proc/$client/status")"
  printf -v "${name}_threads" '%s' "$(awk '/^Threads/ {print $2}' "/proc/$client/status")"
  if [ "$name" = wayland ]; then
    (cd "$work" && rm -f wayland-screenshot-*.png && timeout 20 weston-screenshooter >/dev/null 2>&1 &&
      mv wayland-screenshot-*.png "$build/bench-client-shot-wayland.png") || true
  elif [ "$name" = x11 ]; then
    timeout 20 xwd -root -silent -out "$work/shot.xwd" &&
      ffmpeg -nostdin -loglevel error -y -i "$work/shot.xwd" "$build/bench-client-shot.png" || true
  fi
  kill $client; wait $client 2>/dev/null || true
}

# X11: the client on Xvfb through MIT-SHM.
bench_xvfb 1920x1080 "$work" || exit 1
xvfb_pid=${bench_pids[-1]}
measure x11 "$xvfb_pid"
# The same with small panes decoded in full (the loop filter kept): what reduced decoding saves.
(
  export VANTOR_FULL_DECODE=1
  measure x11full "$xvfb_pid"
  declare -p x11full_cpu x11full_wall x11full_peak_kb x11full_hwm_kb x11full_threads \
    x11full_server_cpu >"$work/x11full.vars"
)
source "$work/x11full.vars"

# Wayland: the same content in the same run, the client on Qt's wayland plugin under a
# headless weston (pixman renderer; --debug for the screenshot).
if command -v weston >/dev/null; then
  mkdir -p "$work/xdg" && chmod 700 "$work/xdg"
  XDG_RUNTIME_DIR="$work/xdg" weston --backend=headless-backend.so --use-pixman --debug \
    --socket=bench-wl --width=1920 --height=1080 --idle-time=0 >"$work/weston.log" 2>&1 &
  weston_pid=$!
  bench_pids+=($weston_pid)
  for _ in $(seq 100); do [ -S "$work/xdg/bench-wl" ] && break; sleep 0.1; done
  [ -S "$work/xdg/bench-wl" ] || { echo "bench step 'weston' failed: no socket after 10 s (see $work/weston.log)" >&2; exit 1; }
  (
    export XDG_RUNTIME_DIR="$work/xdg" WAYLAND_DISPLAY=bench-wl
    unset QT_QPA_PLATFORM DISPLAY
    measure wayland "$weston_pid"
    declare -p wayland_cpu wayland_server_cpu wayland_wall wayland_peak_kb wayland_hwm_kb wayland_threads \
      >"$work/wayland.vars"
  )
  source "$work/wayland.vars"
fi

# Reference: ffmpeg decodes the same number of frames of the same stream, 16 times at once,
# one thread each (the client decodes each stream on one thread too).
# ref fast|paced [output options...]
ref() {
  timeout --kill-after=5 $((seconds * 4 + 120)) python3 - "$work/live.h264" "$frames_per_stream" "$cameras" "$bench_raw_format" "$@" <<'PY'
import resource, subprocess, sys
path, frames, n, raw, pace, extra = (sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4],
                                     sys.argv[5], sys.argv[6:])
paced = ["-re"] if pace == "paced" else []
cmd = ["ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1"] + paced + [
       "-f", raw, "-i", path, "-frames:v", frames] + extra + ["-f", "null", "-"]
procs = [subprocess.Popen(cmd) for _ in range(n)]
for p in procs:
    p.wait()
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{u.ru_utime + u.ru_stime:.2f}")
PY
}
ref_cpu=$(ref fast) || { echo "bench step 'ffmpeg reference' failed" >&2; exit 1; }
# A second reference that also scales every picture to the pane size in BGR, as the display
# must: the share of the client's cost that is drawing rather than decoding.
pane_w=$(( (1920 * 3 / 4 - 253) / 4 )); pane_h=$(( (1080 * 13 / 16 - 51) / 4 ))
scale=(-vf "scale=${pane_w}:${pane_h}:flags=fast_bilinear,format=bgr0")
ref_scaled_cpu=$(ref fast "${scale[@]}")
ref_paced_cpu=$(ref paced)
ref_paced_scaled_cpu=$(ref paced "${scale[@]}")
ratio() { python3 -c "print(f'{$1 / $2 * $seconds / $3:.2f}')"; }
report() {
  local name=$1 label=$2 cpu wall peak hwm server threads
  cpu=${name}_cpu wall=${name}_wall peak=${name}_peak_kb hwm=${name}_hwm_kb server=${name}_server_cpu
  threads=${name}_threads
  cpu=${!cpu} wall=${!wall} peak=${!peak} hwm=${!hwm} server=${!server} threads=${!threads}
  printf '%s client: %.2f s CPU over %.1f s wall (%d streams in %d panes), RSS peak %d MB (VmHWM %d MB, %.1f MB per pane); display server %.2f s CPU\n' \
    "$label" "$cpu" "$wall" "$cameras" "$cameras" $((peak / 1024)) $((hwm / 1024)) \
    "$(python3 -c "print($peak / 1024 / $cameras)")" "$server"
  printf '  ratio client/decode: %s, client/(decode+scale): %s; at the cameras'"'"' pace: %s, %s\n' \
    "$(ratio "$cpu" "$ref_cpu" "$wall")" "$(ratio "$cpu" "$ref_scaled_cpu" "$wall")" \
    "$(ratio "$cpu" "$ref_paced_cpu" "$wall")" "$(ratio "$cpu" "$ref_paced_scaled_cpu" "$wall")"
  printf '  threads: %d (%.1f per stream), memory: %.1f MB per stream\n' "$threads" \
    "$(python3 -c "print($threads / $cameras)")" "$(python3 -c "print($peak / 1024 / $cameras)")"
  # The full-decoding run is the reference of the reduced/full ratio below, not a client
  # setting the goals are for: its figures are printed, not judged.
  [ "${3:-}" = reference ] && return 0
  bench_judge "$name client / decode-only" "$(ratio "$cpu" "$ref_cpu" "$wall")" 0.9
  bench_judge "$name client / (decode+scale)" "$(ratio "$cpu" "$ref_scaled_cpu" "$wall")" 1.0
}
echo
printf 'streams: %s (%dx%d)\n' "$profile" "$BENCH_WIDTH" "$BENCH_HEIGHT"
printf 'reference: %.2f s CPU for ffmpeg -threads 1 -f null, %d x %d frames\n' \
  "$ref_cpu" "$cameras" "$frames_per_stream"
printf 'reference with scaling to %dx%d BGR: %.2f s CPU\n' "$pane_w" "$pane_h" "$ref_scaled_cpu"
printf 'references at the cameras'"'"' pace (-re): %.2f s CPU, with scaling %.2f s CPU\n' \
  "$ref_paced_cpu" "$ref_paced_scaled_cpu"
report x11 "X11 (Xvfb, MIT-SHM):"
report x11full "X11, small panes decoded in full (VANTOR_FULL_DECODE=1):" reference
bench_judge "reduced / full decoding, client CPU" "$(python3 -c "print(f'{($x11_cpu / $x11_wall) / ($x11full_cpu / $x11full_wall):.2f}')")" 0.9
if [ -n "${wayland_cpu:-}" ]; then
  report wayland "Wayland (weston, wl_shm):"
  bench_judge "Wayland/X11 client CPU" "$(python3 -c "print(f'{($wayland_cpu / $wayland_wall) / ($x11_cpu / $x11_wall):.2f}')")" 1.0
fi
echo "(CPU for the same number of frames; the client also receives, orders and shows them.)"
echo "Screenshots: $build/bench-client-shot.png $build/bench-client-shot-wayland.png"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$bench_over" -eq 0 ]
