#!/usr/bin/env bash
# Start-up with a large fleet: DEVICES simulated cameras with small pictures on loopback, 16 of
# them auto-started into the grid, and the client started once: how late its user-interface
# thread answers until every device is online (judged against a bound), and its threads at
# the peak by name and per device. Everything runs on loopback and on a private Xvfb.
# Usage: bench/client/run_startup_load.sh [build-dir] [devices=200] [lateness-bound-ms=100]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
devices=${2:-200}
bound=${3:-100}
for b in devsim vantor_startup_load; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

{
  echo '<fleet>'
  for i in $(seq 1 "$devices"); do
    printf '  <device id="VSTL%06dSIMAA" name="Start %d" kind="camera" user="admin" password="admin" width="320" height="180" fps="10" subWidth="160" subHeight="90" subFps="5" recordings="0"/>\n' "$i" "$i"
  done
  echo '</fleet>'
} >"$work/fleet.xml"
bench_devsim "$build/bin/devsim" "$work/fleet.xml" "$work/devsim.log"
bench_xvfb 1600x1000 "$work"
python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes 16 >/dev/null
"$build/bin/vantor_startup_load" --home "$work/home" --lateness-bound-ms "$bound" \
  2>"$work/client.log" || { rc=$?; tail -5 "$work/client.log"; exit $rc; }
