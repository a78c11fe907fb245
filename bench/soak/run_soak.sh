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

source "$root/bench/common/bench_lib.sh"
bench_xvfb 1600x1000 "$out" || exit 1
sock=$out/devsim.sock
bench_devsim "$bin/devsim" "$out/fleet.xml" "$out/devsim.log" --control "$sock" || exit 1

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
