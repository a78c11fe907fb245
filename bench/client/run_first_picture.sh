#!/usr/bin/env bash
# Time to first picture: 16 simulated 1280x720 25 fps cameras (camera-like content) on
# loopback, and the client started ROUNDS times with them auto-started into a 16-pane grid;
# each round prints when the connections start and when every pane shows its first picture,
# counted from the login's OK. Everything runs on loopback and on a private Xvfb.
# Usage: bench/client/run_first_picture.sh [build-dir] [rounds=3]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
rounds=${2:-3}
cameras=16
for b in devsim vantor_first_picture; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

bench_camera_fleet "$work/fleet.xml" VFPT First $cameras
bench_devsim "$build/bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene
bench_xvfb 1920x1080 "$work"

for r in $(seq 1 "$rounds"); do
  rm -rf "$work/home"
  python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes $cameras >/dev/null
  echo "round $r:"
  "$build/bin/vantor_first_picture" --home "$work/home" 2>"$work/client-$r.log" | sed 's/^/  /'
done
