#!/usr/bin/env bash
# Fleet soak: 64 simulated devices of every kind, a seeded schedule of faults from the
# simulator's control socket, and the client with 16 live panes, local recording and alarm
# photos on. Prints the report; exits non-zero on a crash or a missed bound.
#
# Usage: bench/soak/run_soak.sh MINUTES [--seed S] [--build DIR] [--out DIR] [--trace DEVICE_ID]
#   --trace  log that device's faults, and its objects every 5 s, to soak.log
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
minutes=${1:?usage: run_soak.sh MINUTES [--seed S] [--build DIR] [--out DIR] [--trace DEVICE_ID]}
shift
seed=1
build=$root/build
out=
trace=()
while [ $# -gt 0 ]; do
  case $1 in
    --seed) seed=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --trace) trace=(--trace "$2"); shift 2 ;;
    *) echo "run_soak: unknown option $1" >&2; exit 2 ;;
  esac
done
out=${out:-$build/soak}
bin=$build/bin
export VANTOR_BROADCAST_ADDR=127.255.255.255

for tool in "$bin/vantor_soak" "$bin/devsim" /usr/bin/Xvfb ffprobe python3; do
  command -v "$tool" >/dev/null || { echo "run_soak: $tool is missing" >&2; exit 2; }
done

rm -rf "$out"
mkdir -p "$out/home"
python3 "$root/bench/soak/gen_fleet.py" "$out/fleet.xml"
python3 "$root/scripts/demo_home.py" "$out/fleet.xml" "$out/home" --panes 16 --record

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# A private X server, whatever the caller's display.
Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp >"$out/xvfb.display" 2>"$out/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$out/xvfb.display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$out/xvfb.display")"
export QT_QPA_PLATFORM=xcb

sock=$out/devsim.sock
"$bin/devsim" --fleet "$out/fleet.xml" --control "$sock" --no-stdin --lan-search-port 0 \
  >"$out/devsim.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q '^ready' "$out/devsim.log" 2>/dev/null && break; sleep 0.1; done
grep -q '^ready' "$out/devsim.log" || { echo "run_soak: devsim did not start" >&2; exit 1; }

"$bin/vantor_soak" --home "$out/home" --fleet "$out/fleet.xml" --control "$sock" \
  --minutes "$minutes" --seed "$seed" "${trace[@]}" >"$out/report.txt" 2>"$out/soak.log"
rc=$?
crashes=0
if [ $rc -gt 128 ]; then crashes=1; fi
cat "$out/report.txt"
echo "crashes: $crashes (exit $rc)"

# Every recording the client wrote must open.
total=0 readable=0
while IFS= read -r -d '' f; do
  total=$((total + 1))
  if ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" >/dev/null 2>&1; then
    readable=$((readable + 1))
  else
    echo "unreadable recording: $f"
  fi
done < <(find "$out/home/rec" -name '*.avi' -print0 2>/dev/null)
echo "recordings readable: $readable of $total"
photos=$(find "$out/home/alarmPhoto" -name '*.jpg' 2>/dev/null | wc -l)
echo "alarm photos: $photos"

bad_files=0
for f in camera.xml sysconfig.xml user.xml; do
  if ! python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' "$out/home/$f"; then
    echo "not well-formed: $f"; bad_files=$((bad_files + 1))
  fi
done
echo "saved files well-formed: $((3 - bad_files)) of 3"

if [ $rc -ne 0 ] || [ $readable -ne $total ] || [ $total -eq 0 ] || [ $bad_files -ne 0 ]; then
  echo "soak: FAILED (details in $out)"
  tail -20 "$out/soak.log"
  exit 1
fi
echo "soak: passed"
