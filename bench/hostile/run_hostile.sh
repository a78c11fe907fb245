#!/usr/bin/env bash
# Hostile devices: a small simulated fleet (P2P cameras, direct HTTP cameras, a recorder) and
# the whole client with live panes on a private Xvfb. A calm phase first, then every device
# hostile in one way after another; prints per mode the user-interface thread's worst stall,
# the peak memory growth and the deepest posted-message backlog, next to the calm reference.
# Exits non-zero on a crash or a missed bound.
#
# Usage: bench/hostile/run_hostile.sh [--phase-seconds S] [--settle-seconds S] [--build DIR]
#                                     [--out DIR]
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
phase=20
settle=15
build=$root/build
out=
while [ $# -gt 0 ]; do
  case $1 in
    --phase-seconds) phase=$2; shift 2 ;;
    --settle-seconds) settle=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "run_hostile: unknown option $1" >&2; exit 2 ;;
  esac
done
out=${out:-$build/hostile}
bin=$build/bin
export VANTOR_BROADCAST_ADDR=127.255.255.255

for tool in "$bin/vantor_hostile" "$bin/devsim" /usr/bin/Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "run_hostile: $tool is missing" >&2; exit 2; }
done

rm -rf "$out"
mkdir -p "$out/home"
base_port=$((20000 + $$ % 20000))
python3 "$root/bench/hostile/gen_fleet.py" "$out/fleet.xml" "$base_port"
python3 "$root/scripts/demo_home.py" "$out/fleet.xml" "$out/home" --panes 4

source "$root/bench/common/bench_lib.sh"
bench_xvfb 1280x800 "$out" || exit 1
sock=$out/devsim.sock
bench_devsim "$bin/devsim" "$out/fleet.xml" "$out/devsim.log" --control "$sock" || exit 1

"$bin/vantor_hostile" --home "$out/home" --control "$sock" --phase-seconds "$phase" \
  --settle-seconds "$settle" >"$out/report.txt" 2>"$out/client.log"
rc=$?
cat "$out/report.txt"
if [ $rc -gt 128 ]; then
  echo "hostile: the client crashed (exit $rc); details in $out"
  exit 1
fi
photos=$(find "$out/home" -name '*.jpg' 2>/dev/null | wc -l)
echo "alarm photos on disk: $photos"
if [ $rc -ne 0 ]; then
  echo "hostile: FAILED (details in $out)"
  tail -20 "$out/client.log"
  exit 1
fi
echo "hostile: passed"
