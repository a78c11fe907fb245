#!/usr/bin/env bash
# The client showing 16 simulated 1280x720 25 fps cameras in a 16-pane grid: CPU time and
# memory of the client over a measuring window, against `ffmpeg -f null` decoding the same
# number of frames of the same streams (captured from the simulator) in the same script, as
# fast as it can and at the cameras' pace (-re): a decoder that handles one picture of each of
# 16 streams in turn starts each with cold caches, which on some processors costs a fifth more
# than decoding one stream's pictures back to back, and a live viewer cannot avoid it.
# Everything runs on loopback and on a private Xvfb.
# Usage: bench/client/run_bench.sh [build-dir] [seconds=60]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-60}
cameras=16
for b in devsim vantor vantor-cli; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

# The fleet: distinct IDs (each picture carries its own label), all 1280x720 at 25 fps.
bench_camera_fleet "$work/fleet.xml" VBEN Bench $cameras
bench_devsim "$build/bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene \
  --control "$work/devsim.sock"

# Reference input: 8 s of one camera's live stream, heads stripped to plain Annex B.
VANTOR_PASSWORD=admin "$build/bin/vantor-cli" --id VBEN000001SIMAA --user admin stream 8 "$work/live.bin" >/dev/null
frames_per_stream=$((seconds * 25))
# Repeated from its first key frame until it holds the frames of the whole window (the raw
# H.264 demuxer cannot loop its input).
python3 - "$work/live.bin" "$work/live.h264" "$frames_per_stream" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
units, pos = [], 0
while pos + 32 <= len(data):
    magic, kind = struct.unpack_from("<IB", data, pos)
    length = struct.unpack_from("<I", data, pos + 16)[0]
    if magic != 0xA815AA55:
        sys.exit("bad frame head in the capture")
    if kind in (0, 1) and (units or kind == 0):
        units.append(data[pos + 32:pos + 32 + length])
    pos += 32 + length
if not units:
    sys.exit("no video in the capture")
need = int(sys.argv[3])
with open(sys.argv[2], "wb") as f:
    for i in range(need):
        f.write(units[i % len(units)])
PY

# Client: a prepared data folder with the 16 cameras auto-started into 16 panes.
python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes 16
bench_xvfb 1920x1080 "$work"
"$build/bin/vantor" --home "$work/home" --auto-login >"$work/client.log" 2>&1 &
client=$!
bench_pids+=($client)

ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Let the start-up sequence connect every camera and the streams settle.
sleep 20
c0=$(cpu_of $client); t0=$(date +%s.%N)
peak_kb=0
end=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$end" ]; do
  kb=$(awk '/VmRSS/ {print $2}' "/proc/$client/status")
  [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
  sleep 1
done
c1=$(cpu_of $client); t1=$(date +%s.%N)
client_cpu=$(python3 -c "print(($c1 - $c0) / $ticks)")
wall=$(python3 -c "print($t1 - $t0)")
hwm_kb=$(awk '/VmHWM/ {print $2}' "/proc/$client/status")
xwd -root -silent -out "$work/shot.xwd" && ffmpeg -nostdin -loglevel error -y -i "$work/shot.xwd" "$build/bench-client-shot.png" || true
kill $client; wait $client 2>/dev/null || true

# Reference: ffmpeg decodes the same number of frames of the same stream, 16 times at once,
# one thread each (the client decodes each stream on one thread too).
# ref fast|paced [output options...]
ref() {
  python3 - "$work/live.h264" "$frames_per_stream" "$cameras" "$@" <<'PY'
import resource, subprocess, sys
path, frames, n, pace, extra = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:]
paced = ["-re"] if pace == "paced" else []
cmd = ["ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1"] + paced + [
       "-f", "h264", "-i", path, "-frames:v", frames] + extra + ["-f", "null", "-"]
procs = [subprocess.Popen(cmd) for _ in range(n)]
for p in procs:
    p.wait()
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{u.ru_utime + u.ru_stime:.2f}")
PY
}
ref_cpu=$(ref fast)
# A second reference that also scales every picture to the pane size in BGR, as the display
# must: the share of the client's cost that is drawing rather than decoding.
pane_w=$(( (1920 * 3 / 4 - 253) / 4 )); pane_h=$(( (1080 * 13 / 16 - 51) / 4 ))
scale=(-vf "scale=${pane_w}:${pane_h}:flags=fast_bilinear,format=bgr0")
ref_scaled_cpu=$(ref fast "${scale[@]}")
ref_paced_cpu=$(ref paced)
ref_paced_scaled_cpu=$(ref paced "${scale[@]}")
ratio() { python3 -c "print(f'{$client_cpu / $1 * $seconds / $wall:.2f}')"; }
echo
printf 'client:    %.2f s CPU over %.1f s wall (%d streams in %d panes), RSS peak %d MB (VmHWM %d MB)\n' \
  "$client_cpu" "$wall" "$cameras" "$cameras" $((peak_kb / 1024)) $((hwm_kb / 1024))
printf 'reference: %.2f s CPU for ffmpeg -threads 1 -f null, %d x %d frames\n' \
  "$ref_cpu" "$cameras" "$frames_per_stream"
printf 'reference with scaling to %dx%d BGR: %.2f s CPU\n' "$pane_w" "$pane_h" "$ref_scaled_cpu"
printf 'references at the cameras'"'"' pace (-re): %.2f s CPU, with scaling %.2f s CPU\n' \
  "$ref_paced_cpu" "$ref_paced_scaled_cpu"
printf 'ratio client/decode: %s, client/(decode+scale): %s (CPU for the same number of frames;\n' \
  "$(ratio "$ref_cpu")" "$(ratio "$ref_scaled_cpu")"
printf 'at the cameras'"'"' pace: client/decode: %s, client/(decode+scale): %s;\n' \
  "$(ratio "$ref_paced_cpu")" "$(ratio "$ref_paced_scaled_cpu")"
echo "the client also receives, orders and shows them). Screenshot: $build/bench-client-shot.png"
