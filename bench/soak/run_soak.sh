#!/usr/bin/env bash
# Fleet soak: 64 simulated devices of every kind, a seeded schedule of faults from the
# simulator's control socket, and the client with 16 live panes, local recording and alarm
# photos on. Every figure of the report is judged against its bound; exits non-zero on a
# crash or a missed bound.
#
# Usage: bench/soak/run_soak.sh MINUTES [--seed S] [--build DIR] [--out DIR] [--trace DEVICE_ID]
#                               [--client-faults]
#   --trace  log that device's faults, and its objects every 5 s, to soak.log
#   --client-faults  faults of the client's own (needs a private mount namespace: root or user
#            namespaces, and at least 30 minutes): the data folder is a small file system of
#            its own that is filled for a minute, a second copy of the client is started on
#            it, a device's clock jumps far off, and the client is stopped with SIGTERM and
#            later with kill -9, each time started again on the same folder.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: run_soak.sh MINUTES [--seed S] [--build DIR] [--out DIR] [--trace DEVICE_ID] [--client-faults]"
minutes=${1:?$usage}
shift
args=("$minutes" "$@")
seed=1
build=$root/build
out=
trace=()
client_faults=0
while [ $# -gt 0 ]; do
  case $1 in
    --seed) seed=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --trace) trace=(--trace "$2"); shift 2 ;;
    --client-faults) client_faults=1; shift ;;
    *) echo "run_soak: unknown option $1" >&2; exit 2 ;;
  esac
done
out=${out:-$build/soak}
bin=$build/bin
export VANTOR_BROADCAST_ADDR=127.255.255.255

if [ $client_faults -eq 1 ]; then
  # (VANTOR_SOAK_SHORT_CLIENT_FAULTS=1 lets a shorter run try the sequence out.)
  if [ "${minutes%.*}" -lt 30 ] && [ -z "${VANTOR_SOAK_SHORT_CLIENT_FAULTS:-}" ]; then
    echo "run_soak: --client-faults needs at least 30 minutes" >&2; exit 2
  fi
  # The data folder's own file system (the one to fill) lives in a mount namespace of this run.
  if [ -z "${VANTOR_SOAK_NAMESPACE:-}" ]; then
    VANTOR_SOAK_NAMESPACE=1 exec unshare -m --propagation private -- bash "$0" "${args[@]}"
  fi
fi

for tool in "$bin/vantor_soak" "$bin/devsim" "$bin/vantor" /usr/bin/Xvfb ffprobe python3 xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "run_soak: $tool is missing" >&2; exit 2; }
done

rm -rf "$out"
mkdir -p "$out/home"
if [ $client_faults -eq 1 ]; then
  # Room for an hour of the fleet's recordings (about 250 MB) above the client's reserve.
  mount -t tmpfs -o size=768m,mode=0700 soak-home "$out/home" ||
    { echo "run_soak: cannot mount the data folder's file system" >&2; exit 2; }
fi
python3 "$root/bench/soak/gen_fleet.py" "$out/fleet.xml"
python3 "$root/scripts/demo_home.py" "$out/fleet.xml" "$out/home" --panes 16 --record
mkdir -p "$out/saved"
cp "$out/home/camera.xml" "$out/home/sysconfig.xml" "$out/home/user.xml" "$out/saved/"

source "$root/bench/common/bench_lib.sh"
bench_xvfb 1600x1000 "$out" || exit 1
sock=$out/devsim.sock
bench_devsim "$bin/devsim" "$out/fleet.xml" "$out/devsim.log" --control "$sock" || exit 1

missed=()
now_ms() { date +%s%3N; }
devsim_cmd() {
  python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall((sys.argv[2] + "\n").encode())
print(s.recv(4096).decode().strip())' "$sock" "$1"
}

# A stopped client leaves the undo of its last faults unsent: the fleet is set right before
# the next one starts, as a calm would.
fleet_calm() {
  local c
  for c in "online *" "unreachable * 0" "delay * 0" "clock * 0"; do devsim_cmd "$c" >/dev/null; done
}

# run_client N MINUTES [ADD]: the soaking client, in the background; its process ID goes to
# client_pid. ADD 1: it adds a device half-way (the last run only: a device that is not in the
# fleet would keep the next run's warm-up from seeing every device online).
run_client() {
  "$bin/vantor_soak" --home "$out/home" --fleet "$out/fleet.xml" --control "$sock" \
    --minutes "$2" --seed "$((seed + $1))" --fault-log "$out/faults.log" --add-device "${3:-0}" \
    "${trace[@]}" \
    >"$out/report-$1.txt" 2>"$out/soak-$1.log" &
  client_pid=$!
}

# finish_client N: waits for the client, prints its report, judges its exit.
finish_client() {
  wait "$client_pid"
  local rc=$?
  echo "== client run $1"
  cat "$out/report-$1.txt"
  if [ $rc -gt 128 ]; then
    echo "crashed: signal $((rc - 128))"; missed+=("client run $1 crashed")
  elif [ $rc -ne 0 ]; then
    missed+=("client run $1 bounds")
  fi
  return $rc
}

if [ $client_faults -eq 0 ]; then
  run_client 1 "$minutes" 1
  finish_client 1
else
  # Run 1: faults of the fleet, then the full disk, the second copy and the clock, ended by
  # SIGTERM at 60 % of the time. Run 2: ended by kill -9 at 80 %. Run 3: to the end.
  start=$(date +%s)
  total_s=$((${minutes%.*} * 60))
  at() { echo $((start + total_s * $1 / 100)); }
  sleep_until() { while [ "$(date +%s)" -lt "$1" ] && kill -0 "$client_pid" 2>/dev/null; do sleep 1; done; }
  run_client 1 "$minutes"

  sleep_until "$(at 30)"
  # A minute without room: recordings stop and start again, the client stays up.
  avail=$(df --output=avail -B1 "$out/home" | tail -1)
  full_from=$(now_ms)
  fallocate -l "$avail" "$out/home/filler" 2>/dev/null || dd if=/dev/zero of="$out/home/filler" bs=1M 2>/dev/null
  echo "disk full: $(df --output=avail -h "$out/home" | tail -1 | tr -d ' ') left for 60 s" >"$out/client-faults.txt"
  sleep 60
  rm -f "$out/home/filler"
  full_to=$(now_ms)
  echo "down * $full_from $full_to" >>"$out/faults.log"
  sleep 60
  resumed=$(find "$out/home/rec" -name '*.avi' -newermt "@$((full_to / 1000 + 5))" -printf '%h\n' | sort -u | wc -l)
  before=$(find "$out/home/rec" -name '*.avi' -newermt "@$((full_from / 1000 - 60))" -printf '%h\n' | sort -u | wc -l)
  ok=ok; [ "$resumed" -ge "$before" ] && [ "$before" -gt 0 ] || { ok=MISSED; missed+=("recording after full disk"); }
  echo "devices recording within 60 s after the full disk (bound as many as before it): $resumed of $before: $ok" >>"$out/client-faults.txt"

  sleep_until "$(at 40)"
  # A second copy on the same folder: it must say so and touch nothing.
  sum_before=$(cd "$out/home" && md5sum camera.xml sysconfig.xml user.xml)
  "$bin/vantor" --home "$out/home" >"$out/second.log" 2>&1 &
  second=$!
  refused=0
  for _ in $(seq 30); do
    if xdotool search --name "Program has been running!" >/dev/null 2>&1; then refused=1; break; fi
    kill -0 $second 2>/dev/null || break
    sleep 1
  done
  # Any other window it shows (its main window, a login) means it went past the lock.
  main_window=0
  # (xdotool's --pid lists the first copy's windows too: the owner is read from each window.)
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $second\$" || continue
    name=$(xdotool getwindowname "$w" 2>/dev/null)
    [ "$name" = "Program has been running!" ] || { main_window=$((main_window + 1)); echo "second copy shows '$name'" >>"$out/second.log"; }
  done
  kill $second 2>/dev/null; wait $second 2>/dev/null
  sum_after=$(cd "$out/home" && md5sum camera.xml sysconfig.xml user.xml)
  ok=ok; [ $refused -eq 1 ] && [ "$main_window" -eq 0 ] && [ "$sum_before" = "$sum_after" ] || { ok=MISSED; missed+=("second copy"); }
  echo "second copy: refused with its message $refused, other windows $main_window, saved files unchanged $([ "$sum_before" = "$sum_after" ] && echo 1 || echo 0) (bound 1, 0, 1): $ok" >>"$out/client-faults.txt"

  sleep_until "$(at 45)"
  # A device whose clock is a year ahead, for five minutes (less in a short run), then right.
  clock_dev=$(python3 -c 'import sys, xml.etree.ElementTree as E
print(next(d.get("id") for d in E.parse(sys.argv[1]).getroot().iter("device") if d.get("kind") == "camera"))' "$out/fleet.xml")
  answer=$(devsim_cmd "clock $clock_dev 31536000")
  echo "clock of $clock_dev a year ahead: $answer" >>"$out/client-faults.txt"
  sleep $((total_s / 12 < 300 ? total_s / 12 : 300))
  devsim_cmd "clock $clock_dev 0" >/dev/null

  sleep_until "$(at 60)"
  term_at=$(date +%s%3N)
  kill -TERM "$client_pid" 2>/dev/null
  for _ in $(seq 30); do kill -0 "$client_pid" 2>/dev/null || break; sleep 1; done
  term_ms=$(($(now_ms) - term_at))
  echo "stop * $term_at" >>"$out/faults.log"
  finish_client 1
  ok=ok; [ $term_ms -le 30000 ] || { ok=MISSED; missed+=("SIGTERM exit"); }
  echo "SIGTERM (from process $BASHPID) to exit: $term_ms ms (bound 30000): $ok" >>"$out/client-faults.txt"

  fleet_calm
  run_client 2 "$minutes"
  run2_from=$(now_ms)
  sleep_until "$(at 80)"
  killed_at=$(now_ms)
  kill -KILL "$client_pid" 2>/dev/null
  wait "$client_pid" 2>/dev/null
  echo "$run2_from $killed_at" >"$out/killed.txt"
  echo "stop * $killed_at" >>"$out/faults.log"
  echo "kill -9 after $(((killed_at - run2_from) / 1000)) s" >>"$out/client-faults.txt"

  fleet_calm
  rest=$(((total_s - ($(date +%s) - start)) / 60))
  run_client 3 "$((rest > 3 ? rest : 3))" 1
  finish_client 3
  echo "== client faults"
  cat "$out/client-faults.txt"
fi

echo "== files"
python3 "$root/bench/soak/check_files.py" --fleet "$out/fleet.xml" --home "$out/home" \
  --saved "$out/saved" --fault-log "$out/faults.log" --killed "$out/killed.txt" ||
  missed+=("files")

if [ ${#missed[@]} -gt 0 ]; then
  failed=$(IFS=,; echo "${missed[*]}")
  echo "soak: FAILED: $failed (details in $out)"
  tail -n 20 "$out"/soak-*.log
  exit 1
fi
echo "soak: passed"
