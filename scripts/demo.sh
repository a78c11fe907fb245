#!/usr/bin/env bash
# The demo: simulated devices on loopback (tools/devsim/demo-fleet.xml: cameras of several
# kinds, a door-bell, a switch and a four-channel recorder) and the desktop client showing them
# live in a 9-pane grid. Closing the client ends the demo and stops the simulated devices.
#
# Without a display (no $DISPLAY) the client runs on a private Xvfb and a screenshot is saved
# every 10 s to $build/demo-screen.png; Ctrl-C ends it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# --fixed-ports: the HTTP devices listen on the fleet file's ports (127.0.0.11:8081 ...) instead
# of free ones the system picks, e.g. to reach them from a browser at a known address.
fixed_ports=""
for arg in "$@"; do
  case "$arg" in
    --fixed-ports) fixed_ports=1 ;;
    *) echo "Usage: demo.sh [--fixed-ports]" >&2; exit 2 ;;
  esac
done

build=${VANTOR_BUILD_DIR:-build}
fleet=${VANTOR_DEMO_FLEET:-tools/devsim/demo-fleet.xml}
# VANTOR_DEMO_SKIP_BUILD=1 runs what is built already (the demo's own test does).
if [ -z "${VANTOR_DEMO_SKIP_BUILD:-}" ]; then
  bash scripts/deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target devsim vantor -j "$(nproc)"
fi

# Discovery and LAN search stay on loopback.
export VANTOR_BROADCAST_ADDR=127.255.255.255

home="$build/demo-home"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# The simulator must be up, with every device, before the client opens: a client beside a
# simulator that failed shows black panes and devices connecting for ever.
log="$build/demo-devsim.log"
rm -f "$build/demo-devsim.sock"
port_opt=(--any-http-port)
[ -n "$fixed_ports" ] && port_opt=()
"$build/bin/devsim" --fleet "$fleet" --no-stdin --content scene --control "$build/demo-devsim.sock" \
  "${port_opt[@]}" >"$log" 2>&1 &
devsim_pid=$!
pids+=($devsim_pid)
for _ in $(seq 1200); do
  grep -qx ready "$log" 2>/dev/null && break
  kill -0 "$devsim_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -qx ready "$log" 2>/dev/null; then
  reason=$(grep -m1 '^devsim:' "$log" | sed 's/^devsim: //' || true)
  [ -n "$reason" ] || reason="it was not ready within 120 s (log: $log)"
  echo "Demo stopped: the device simulator did not start: $reason" >&2
  exit 1
fi

# --keep: a rerun leaves the demo folder's settings, accounts and device list as the user left them
# (only the HTTP devices' ports follow the simulator's).
# The demo plays every camera on Auto: sub-streams in the grid, the main stream when a pane is
# maximised or full screen.
python3 scripts/demo_home.py "$fleet" "$home" --panes 9 --keep --video-mode 4 --listing "$log"

shooter=""
if [ -z "${DISPLAY:-}" ]; then
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$numfile" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
  num=$(head -n1 "$numfile"); rm -f "$numfile"
  [ -n "$num" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$num"
  shooter=1
  echo "No display: the client runs on Xvfb $DISPLAY; screenshots go to $build/demo-screen.png"
fi

cat <<TEXT

Vantor demo
  devices:  $fleet on loopback (log: $log)
  faults:   python3 scripts/devsim_ctl.py $build/demo-devsim.sock drop VSIM000001SIMAA
  client:   data folder $home, administrator "admin" / "admin" (remembered)
Drag a device from the list on the right onto a pane to open it there; double-click a pane to
enlarge it. Closing the client ends the demo.

TEXT

"$build/bin/vantor" --home "$home" --auto-login &
client=$!
pids+=($client)
if [ -n "$shooter" ]; then
  while kill -0 "$client" 2>/dev/null; do
    sleep 10
    # Every top-level window on its own over the root: open dialogs show, not black boxes.
    bash scripts/screen_grab.sh "$DISPLAY" "$build/demo-screen.png.tmp.png" 2>/dev/null &&
      mv -f "$build/demo-screen.png.tmp.png" "$build/demo-screen.png" || true
  done
fi
wait "$client" || true
