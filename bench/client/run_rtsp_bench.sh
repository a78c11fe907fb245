#!/usr/bin/env bash
# The grid with cameras of the open standards beside native ones: the client's CPU time over a
# measuring window showing 8 simulated 1280x720 25 fps cameras as native cameras (the
# simulator's own protocol), against the same client showing 4 of them native and 4 as ONVIF
# cameras (RTSP through libavformat), in the same script on the same display. Both runs decode
# the same streams at the same pace; the ratio says what the RTSP path costs beside the native
# one. Judged: the mixed grid may cost at most MAX_RATIO times the native one.
# Everything runs on loopback, on a private Xvfb.
# Usage: bench/client/run_rtsp_bench.sh [build-dir] [seconds=30]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-30}
max_ratio=${MAX_RATIO:-1.5}
for b in devsim vantor; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

# Eight cameras, each with an ONVIF face of its own (any free port) as well as its native one.
# Without P2P the native side is reached over the simulator's HTTP face (--any-http-port: the
# fixed ports stand for free ones, which the listing tells).
{
  echo '<fleet>'
  for i in $(seq 1 8); do
    printf '  <device id="VRTB%06dSIMAA" name="Bench %d" kind="camera" user="admin" password="admin" width="1280" height="720" fps="25" subWidth="1280" subHeight="720" subFps="25" recordings="0" p2p="0" httpPort="%d" onvifPort="0"/>\n' "$i" "$i" "$((18000 + i))"
  done
  echo '</fleet>'
} >"$work/fleet.xml"
bench_devsim "$build/bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene \
  --any-http-port --onvif-discovery-port -1

# native: every camera over its native face; mixed: the even ones as ONVIF cameras.
python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home-native" --panes 9 \
  --listing "$work/devsim.log"
python3 - "$work/fleet.xml" "$work/fleet-onvif.xml" <<'PY'
import sys
import xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
for i, d in enumerate(tree.getroot().iter("device")):
    if i % 2 == 1:
        d.set("httpPort", "-1")  # the data folder then lists it as ONVIF
tree.write(sys.argv[2])
PY
python3 "$root/scripts/demo_home.py" "$work/fleet-onvif.xml" "$work/home-mixed" --panes 9 \
  --listing "$work/devsim.log"
onvif_rows=$(grep -c '<Type>6</Type>' "$work/home-mixed/camera.xml" || true)
[ "$onvif_rows" = 4 ] || { echo "the mixed data folder lists $onvif_rows ONVIF cameras, not 4"; exit 1; }

ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {
  local name=$1 client c0 t0 c1 t1
  "$build/bin/vantor" --home "$work/home-$name" --auto-login >"$work/client-$name.log" 2>&1 &
  client=$!
  bench_pids+=($client)
  sleep 20  # every camera connected, every stream settled
  c0=$(cpu_of $client); t0=$(date +%s.%N)
  sleep "$seconds"
  c1=$(cpu_of $client); t1=$(date +%s.%N)
  printf -v "${name}_cpu" '%s' "$(python3 -c "print(($c1 - $c0) / $ticks / ($t1 - $t0))")"
  xwd -root -silent -out "$work/shot.xwd" &&
    ffmpeg -nostdin -loglevel error -y -i "$work/shot.xwd" "$build/bench-rtsp-shot-$name.png" ||
    true
  kill $client; wait $client 2>/dev/null || true
}

bench_xvfb 1920x1080 "$work"
measure native
measure mixed
ratio=$(python3 -c "print(f'{$mixed_cpu / $native_cpu:.2f}')")
printf 'native grid (8 cameras): %.2f CPU seconds per second\n' "$native_cpu"
printf 'mixed grid (4 native, 4 ONVIF/RTSP): %.2f CPU seconds per second\n' "$mixed_cpu"
printf 'ratio mixed/native: %s (bound %s)\n' "$ratio" "$max_ratio"
echo "Screenshots: $build/bench-rtsp-shot-native.png $build/bench-rtsp-shot-mixed.png"
python3 -c "import sys; sys.exit(0 if $ratio <= $max_ratio else 1)" ||
  { echo "the mixed grid costs more than $max_ratio times the native one"; exit 1; }
