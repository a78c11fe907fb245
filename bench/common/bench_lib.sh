# Set-up shared by the benchmark and soak scripts: a private X server, the simulator on a
# fleet, a camera fleet file, and ending everything started here when the script exits.
# Source it after `set -u`; it installs the EXIT trap.

bench_pids=()
bench_tmp=

# This run's devices are found through a discovery port of its own. Runs of these scripts use
# fixed device IDs, so two at once on one machine (a soak beside the test suite's short one)
# would otherwise answer for each other's devices.
if [ -z "${VANTOR_PPPP_DISCOVERY_PORT:-}" ]; then
  VANTOR_PPPP_DISCOVERY_PORT=$(python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("", 0))
print(s.getsockname()[1])') || { echo "no free discovery port" >&2; exit 1; }
  export VANTOR_PPPP_DISCOVERY_PORT
fi

bench_cleanup() {
  local p
  for p in "${bench_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$bench_tmp" ]; then rm -rf "$bench_tmp"; fi
}
trap bench_cleanup EXIT

# A work folder removed at exit; its path goes to bench_tmp.
bench_tmpdir() { bench_tmp=$(mktemp -d); }

# bench_step NAME SECONDS COMMAND...: runs one step of a bench under a time limit, so a step
# that hangs (a display server that stopped answering, a peer that never replies) ends the run
# with the step's name instead of sitting there.
bench_step() {
  local name=$1 limit=$2 rc
  shift 2
  if [ "$(type -t "$1")" = function ]; then
    # timeout runs programs; a function of this library runs in a shell that has it.
    export -f "$1"
    timeout --kill-after=5 "$limit" bash -c '"$@"' bench_step "$@"
  else
    timeout --kill-after=5 "$limit" "$@"
  fi
  rc=$?
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "bench step '$name' did not finish within $limit s" >&2
  elif [ $rc -ne 0 ]; then
    echo "bench step '$name' failed (exit $rc)" >&2
  fi
  return $rc
}

# bench_x_answers DISPLAY: whether the X server there answers within 5 s.
bench_x_answers() { timeout 5 xdpyinfo -display "$1" >/dev/null 2>&1; }

# bench_xvfb WIDTHxHEIGHT DIR: a private X server whatever the caller's display; its number and
# log go to DIR. Exports DISPLAY and QT_QPA_PLATFORM. The server picks a free display itself
# (-displayfd), and it must answer a client before the bench uses it: a display number taken over
# by another program on the machine would leave a client waiting in XOpenDisplay for minutes.
bench_xvfb() {
  local size=$1 dir=$2 try pid
  for try in 1 2 3; do
    rm -f "$dir/xvfb.display"
    Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp >"$dir/xvfb.display" 2>"$dir/xvfb.log" &
    pid=$!
    bench_pids+=($pid)
    for _ in $(seq 100); do [ -s "$dir/xvfb.display" ] && break; sleep 0.1; done
    if [ -s "$dir/xvfb.display" ] && bench_x_answers ":$(head -1 "$dir/xvfb.display")"; then
      export DISPLAY=":$(head -1 "$dir/xvfb.display")"
      export QT_QPA_PLATFORM=xcb
      return 0
    fi
    echo "Xvfb (try $try) did not start or does not answer (see $dir/xvfb.log)" >&2
    kill "$pid" 2>/dev/null || true
  done
  echo "bench step 'X server' failed: no private Xvfb answered after 3 tries" >&2
  return 1
}

# bench_judge LABEL VALUE BOUND [max|min]: prints a figure with its bound and whether it holds;
# a figure over (or, with min, under) its bound counts in bench_over, which the script's exit
# status reports.
bench_over=0
bench_judge() {
  local label=$1 value=$2 bound=$3 kind=${4:-max} verdict
  if python3 -c "import sys; v, b = float('$value'), float('$bound'); sys.exit(0 if (v <= b if '$kind' == 'max' else v >= b) else 1)"; then
    verdict=ok
  else
    verdict=OVER
    [ "$kind" = min ] && verdict=UNDER
    bench_over=$((bench_over + 1))
  fi
  printf '  %-44s %8s  (bound %s %s)  %s\n' "$label" "$value" "$([ "$kind" = max ] && echo '<=' || echo '>=')" "$bound" "$verdict"
}

# bench_camera_fleet FILE PREFIX NAME COUNT [ATTRIBUTES]: COUNT cameras of 1280x720 at 25 fps
# (BENCH_WIDTH and BENCH_HEIGHT change the size), IDs PREFIX000001SIMAA..., names "NAME 1"...;
# ATTRIBUTES are added to every device.
bench_camera_fleet() {
  local file=$1 prefix=$2 name=$3 count=$4 extra=${5:-} i
  {
    echo '<fleet>'
    for i in $(seq 1 "$count"); do
      printf '  <device id="%s%06dSIMAA" name="%s %d" kind="camera" user="admin" password="admin" width="%d" height="%d" fps="25" recordings="0"%s/>\n' \
        "$prefix" "$i" "$name" "$i" "${BENCH_WIDTH:-1280}" "${BENCH_HEIGHT:-720}" "${extra:+ $extra}"
    done
    echo '</fleet>'
  } >"$file"
}

# bench_devsim DEVSIM FLEET LOG [ARGS...]: starts the simulator on loopback and waits for its
# "ready" (camera-like pictures for many cameras are encoded first, which takes a while); its
# process ID goes to bench_devsim_pid.
bench_devsim() {
  local bin=$1 fleet=$2 log=$3
  shift 3
  "$bin" --fleet "$fleet" --no-stdin --lan-search-port 0 "$@" >"$log" 2>&1 &
  bench_devsim_pid=$!
  bench_pids+=($bench_devsim_pid)
  for _ in $(seq 3000); do
    grep -q '^ready' "$log" 2>/dev/null && return 0
    kill -0 "$bench_devsim_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "devsim did not start (see $log)" >&2
  return 1
}

# bench_capture_h264 VANTOR_CLI ID DIR FRAMES: 8 s of the camera's live stream into DIR/live.bin,
# its video as plain Annex B repeated from its first key frame to FRAMES frames in DIR/live.h264
# (the raw demuxers cannot loop their input; an H.265 camera's stream is H.265 there too).
bench_capture_h264() {
  local cli=$1 id=$2 dir=$3 frames=$4
  VANTOR_PASSWORD=admin "$cli" --id "$id" --user admin stream 8 "$dir/live.bin" >/dev/null || return 1
  python3 - "$dir/live.bin" "$dir/live.h264" "$frames" <<'PY'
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
}

# bench_window_cpu PID SECONDS: CPU seconds the process spends over the next SECONDS, sampled
# with its peak RSS; sets bench_cpu, bench_wall and bench_peak_kb.
bench_window_cpu() {
  local pid=$1 seconds=$2 ticks c0 c1 t0 t1 kb end
  ticks=$(getconf CLK_TCK)
  bench_peak_kb=0
  c0=$(awk '{print $14 + $15}' "/proc/$pid/stat"); t0=$(date +%s.%N)
  end=$(( $(date +%s) + seconds ))
  while [ "$(date +%s)" -lt "$end" ]; do
    kb=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
    [ "${kb:-0}" -gt "$bench_peak_kb" ] && bench_peak_kb=$kb
    sleep 1
  done
  c1=$(awk '{print $14 + $15}' "/proc/$pid/stat") || return 1
  t1=$(date +%s.%N)
  bench_cpu=$(python3 -c "print(($c1 - $c0) / $ticks)")
  bench_wall=$(python3 -c "print($t1 - $t0)")
}

# bench_profile NAME: the stream profile of a grid bench: 720p-h264 (the default), 1080p-h264 or
# 1080p-h265. Sets BENCH_WIDTH, BENCH_HEIGHT, bench_codec_attr (fleet attributes) and
# bench_raw_format (ffmpeg's raw demuxer for the captured stream).
bench_profile() {
  case "$1" in
    720p-h264) BENCH_WIDTH=1280 BENCH_HEIGHT=720 bench_codec_attr= bench_raw_format=h264 ;;
    1080p-h264) BENCH_WIDTH=1920 BENCH_HEIGHT=1080 bench_codec_attr= bench_raw_format=h264 ;;
    1080p-h265) BENCH_WIDTH=1920 BENCH_HEIGHT=1080 bench_codec_attr='codec="h265"' bench_raw_format=hevc ;;
    *) echo "unknown stream profile '$1' (720p-h264, 1080p-h264, 1080p-h265)" >&2; return 1 ;;
  esac
  export BENCH_WIDTH BENCH_HEIGHT
}
