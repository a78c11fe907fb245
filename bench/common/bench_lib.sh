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

# bench_xvfb WIDTHxHEIGHT DIR: a private X server whatever the caller's display; its number and
# log go to DIR. Exports DISPLAY and QT_QPA_PLATFORM.
bench_xvfb() {
  local size=$1 dir=$2
  Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp >"$dir/xvfb.display" 2>"$dir/xvfb.log" &
  bench_pids+=($!)
  for _ in $(seq 100); do [ -s "$dir/xvfb.display" ] && break; sleep 0.1; done
  [ -s "$dir/xvfb.display" ] || { echo "Xvfb did not start (see $dir/xvfb.log)" >&2; return 1; }
  export DISPLAY=":$(head -1 "$dir/xvfb.display")"
  export QT_QPA_PLATFORM=xcb
}

# bench_camera_fleet FILE PREFIX NAME COUNT [ATTRIBUTES]: COUNT cameras of 1280x720 at 25 fps,
# IDs PREFIX000001SIMAA..., names "NAME 1"...; ATTRIBUTES are added to every device.
bench_camera_fleet() {
  local file=$1 prefix=$2 name=$3 count=$4 extra=${5:-} i
  {
    echo '<fleet>'
    for i in $(seq 1 "$count"); do
      printf '  <device id="%s%06dSIMAA" name="%s %d" kind="camera" user="admin" password="admin" width="1280" height="720" fps="25" recordings="0"%s/>\n' \
        "$prefix" "$i" "$name" "$i" "${extra:+ $extra}"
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
