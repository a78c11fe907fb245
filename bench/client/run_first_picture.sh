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
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

{
  echo '<fleet>'
  for i in $(seq 1 $cameras); do
    printf '  <device id="VFPT%06dSIMAA" name="First %d" kind="camera" user="admin" password="admin" width="1280" height="720" fps="25" recordings="0"/>\n' "$i" "$i"
  done
  echo '</fleet>'
} >"$work/fleet.xml"
"$build/bin/devsim" --fleet "$work/fleet.xml" --no-stdin --lan-search-port 0 --content scene \
  >"$work/devsim.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q '^ready' "$work/devsim.log" && break; sleep 0.1; done
grep -q '^ready' "$work/devsim.log" || { echo "devsim did not start"; exit 1; }

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

for r in $(seq 1 "$rounds"); do
  rm -rf "$work/home"
  python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes $cameras >/dev/null
  echo "round $r:"
  "$build/bin/vantor_first_picture" --home "$work/home" 2>"$work/client-$r.log" | sed 's/^/  /'
done
