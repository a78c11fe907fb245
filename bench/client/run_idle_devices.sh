#!/usr/bin/env bash
# What a listed camera costs while nobody looks at it: the client started twice in one run on
# the same simulator, once with 1 camera listed and shown in a 1-pane grid, once with
# DEVICES cameras listed and the same one shown. After the devices settle, the client's CPU
# and threads over a window; the difference divided by the idle devices is the cost of one
# idle listed device (CPU ms per second, threads, wake-ups per second), with a breakdown by
# thread name, judged against bounds. A third start lists as many cameras that are not
# online (the simulator does not serve them): the cost of one listed offline device.
# Everything runs on loopback and on a private Xvfb.
# Usage: bench/client/run_idle_devices.sh [build-dir] [devices=64] [seconds=20]
#                                         [cpu-bound-ms/s=0.65] [thread-bound=4.5]
#                                         [wake-up-bound/s=20]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
devices=${2:-64}
seconds=${3:-20}
cpu_bound=${4:-0.65}
thread_bound=${5:-4.5}
# Wake-ups depend far less on the machine's load than CPU time does.
wake_bound=${6:-20}
# An offline device's cost is its connection attempts (discovery in the transport, one window
# every few seconds), which it keeps making; what it spends between them is bounded here.
offline_cpu_bound=2.0
offline_wake_bound=7.5
settle_s=15
for b in devsim vantor; do
  [ -x "$build/bin/$b" ] || { echo "build the $b target first ($build/bin/$b)"; exit 1; }
done
[ "$devices" -ge 2 ] || { echo "devices must be at least 2"; exit 1; }
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

# Small pictures: the one shown camera is the same in both runs and cancels out anyway.
# fleet FILE COUNT [FIRST-ID-NUMBER-OF-THE-REST]
fleet() {
  local file=$1 count=$2 base=${3:-0} i
  {
    echo '<fleet>'
    for i in $(seq 1 "$count"); do
      printf '  <device id="VIDL%06dSIMAA" name="Idle %d" kind="camera" user="admin" password="admin" width="320" height="180" fps="10" subWidth="160" subHeight="90" subFps="5" recordings="0"/>\n' "$((i == 1 ? 1 : i + base))" "$i"
    done
    echo '</fleet>'
  } >"$file"
}
fleet "$work/fleet-all.xml" "$devices"
fleet "$work/fleet-one.xml" 1
fleet "$work/fleet-offline.xml" "$devices" 500000  # only the first one is served
bench_devsim "$build/bin/devsim" "$work/fleet-all.xml" "$work/devsim.log" || exit 1
bench_xvfb 1280x800 "$work" || exit 1

# sample PID: per thread "tid name cpu-ns switches", cpu from schedstat (ns), switches the
# voluntary and involuntary context switches, i.e. how often the thread woke.
sample() {
  python3 - "$1" <<'PY'
import os, sys
pid = sys.argv[1]
for tid in os.listdir(f"/proc/{pid}/task"):
    base = f"/proc/{pid}/task/{tid}"
    try:
        name = open(f"{base}/comm").read().strip().rstrip("0123456789") or "?"
        ns = int(open(f"{base}/schedstat").read().split()[0])
        sw = 0
        for line in open(f"{base}/status"):
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                sw += int(line.split()[1])
    except (OSError, ValueError, IndexError):
        continue  # the thread ended meanwhile
    print(tid, name.replace(" ", "_"), ns, sw)
PY
}

# run NAME HOME: the client on HOME; after it settled, one window of samples into NAME.*
run() {
  local name=$1 home=$2 client t0 t1
  "$build/bin/vantor" --home "$home" --auto-login >"$work/client-$name.log" 2>&1 &
  client=$!
  # This runs in the step's own shell: the client ends with it, also when the step's time runs out.
  trap 'kill $client 2>/dev/null' EXIT TERM
  sleep "$settle_s"
  kill -0 $client 2>/dev/null || { echo "bench step 'client $name' failed: it ended (see $work/client-$name.log)" >&2; return 1; }
  sample $client >"$work/$name.before"
  t0=$(date +%s.%N)
  sleep "$seconds"
  sample $client >"$work/$name.after"
  t1=$(date +%s.%N)
  python3 -c "print($t1 - $t0)" >"$work/$name.wall"
  kill $client
  wait $client 2>/dev/null || true
  [ -s "$work/$name.after" ]
}

# Each run is a time-limited step, in a shell of its own that needs these.
export build work settle_s seconds
export -f sample
python3 "$root/scripts/demo_home.py" "$work/fleet-one.xml" "$work/home-one" --panes 1 >/dev/null
python3 "$root/scripts/demo_home.py" "$work/fleet-all.xml" "$work/home-all" --panes 1 >/dev/null
python3 "$root/scripts/demo_home.py" "$work/fleet-offline.xml" "$work/home-offline" --panes 1 >/dev/null
bench_step "client with 1 listed" $((settle_s + seconds + 60)) run one "$work/home-one" || exit 1
bench_step "client with $devices listed" $((settle_s + seconds + 60)) run all "$work/home-all" || exit 1
bench_step "client with $devices listed, 1 online" $((settle_s + seconds + 60)) run offline "$work/home-offline" || exit 1

# Per name: threads at the end, CPU ms/s and wake-ups/s over the window (threads alive at both
# samples; one that started or ended inside the window counts from its samples only).
python3 - "$work" "$devices" >"$work/figures" <<'PY'
import sys
work, devices = sys.argv[1], int(sys.argv[2])
def load(path):
    out = {}
    for line in open(path):
        tid, name, ns, sw = line.split()
        out[tid] = (name, int(ns), int(sw))
    return out
def window(name):
    before, after = load(f"{work}/{name}.before"), load(f"{work}/{name}.after")
    wall = float(open(f"{work}/{name}.wall").read())
    rows = {}
    for tid, (n, ns, sw) in after.items():
        b = before.get(tid, (n, 0, 0))
        r = rows.setdefault(n, [0, 0.0, 0.0])
        r[0] += 1
        r[1] += (ns - b[1]) / 1e6 / wall
        r[2] += (sw - b[2]) / wall
    return rows
one, all_, off = window("one"), window("all"), window("offline")
idle = devices - 1
tot = lambda rows, k: sum(r[k] for r in rows.values())
for label, rows in (("one listed", one), (f"{devices} listed", all_),
                    (f"{devices} listed, 1 online", off)):
    print(f"{label}: {tot(rows, 0)} threads, {tot(rows, 1):.2f} ms/s CPU, "
          f"{tot(rows, 2):.0f} wake-ups/s")
def per_device(label, rows, key):
    print(f"per {label} listed device by thread name (threads, CPU ms/s, wake-ups/s):")
    names = sorted(set(one) | set(rows),
                   key=lambda n: -(rows.get(n, [0, 0, 0])[1] - one.get(n, [0, 0, 0])[1]))
    for n in names:
        a, o = rows.get(n, [0, 0, 0]), one.get(n, [0, 0, 0])
        d = [(a[k] - o[k]) / idle for k in range(3)]
        if abs(d[0]) >= 0.005 or abs(d[1]) >= 0.005 or abs(d[2]) >= 0.05:
            print(f"  {n:<20} {d[0]:6.2f} {d[1]:8.3f} {d[2]:8.1f}")
    print(f"{key}cpu={(tot(rows, 1) - tot(one, 1)) / idle:.3f}")
    print(f"{key}threads={(tot(rows, 0) - tot(one, 0)) / idle:.2f}")
    print(f"{key}wakeups={(tot(rows, 2) - tot(one, 2)) / idle:.1f}")
per_device("idle", all_, "")
per_device("offline", off, "offline_")
PY
grep -v '=' "$work/figures"
cpu=$(sed -n 's/^cpu=//p' "$work/figures")
threads=$(sed -n 's/^threads=//p' "$work/figures")
wakeups=$(sed -n 's/^wakeups=//p' "$work/figures")
echo
echo "per idle listed device ($devices listed, 1 shown, against 1 listed, 1 shown; ${seconds} s windows):"
bench_judge "CPU per idle listed device (ms/s)" "$cpu" "$cpu_bound"
bench_judge "threads per idle listed device" "$threads" "$thread_bound"
bench_judge "wake-ups per idle listed device (/s)" "$wakeups" "$wake_bound"
echo "per offline listed device ($devices listed, 1 of them online, against 1 listed):"
bench_judge "CPU per offline listed device (ms/s)" "$(sed -n 's/^offline_cpu=//p' "$work/figures")" "$offline_cpu_bound"
bench_judge "threads per offline listed device" "$(sed -n 's/^offline_threads=//p' "$work/figures")" 1
bench_judge "wake-ups per offline listed device (/s)" "$(sed -n 's/^offline_wakeups=//p' "$work/figures")" "$offline_wake_bound"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$bench_over" -eq 0 ]
