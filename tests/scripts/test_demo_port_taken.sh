#!/usr/bin/env bash
# The demo stops, before any client opens, with the simulator's reason when a device's fixed
# HTTP port is taken; with free ports (the demo's default) the same fleet starts beside it.
# Usage: test_demo_port_taken.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT

# Another program holds a port on the garden camera's address for the whole test.
python3 - "$work/port" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.11", 0))
s.listen(1)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
import os
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
time.sleep(120)
PY
holder=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
[ -n "$port" ] || { echo "FAIL: the port holder did not start"; exit 1; }

cat >"$work/fleet.xml" <<XML
<fleet>
  <device id="VSIM000001SIMAA" name="Living room" kind="camera" user="admin" password="admin"
          width="320" height="240" fps="5"/>
  <device id="VSIM000002SIMAA" name="Garden" kind="camera-noptz" user="admin" password="admin"
          width="320" height="240" fps="5" httpPort="$port" host="127.0.0.11"/>
</fleet>
XML

# The demo's state goes to a build folder of its own; the programs are the real build's.
mkdir -p "$work/build"
ln -s "$build/bin" "$work/build/bin"
status=0
VANTOR_DEMO_SKIP_BUILD=1 VANTOR_BUILD_DIR="$work/build" VANTOR_DEMO_FLEET="$work/fleet.xml" \
  DISPLAY="" timeout 120 bash "$src/scripts/demo.sh" --fixed-ports \
  >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
if [ "$status" != 1 ]; then
  echo "FAIL: the demo ended with status $status, not 1"
  exit 1
fi
grep -q "Demo stopped: the device simulator did not start: device VSIM000002SIMAA" "$work/err" ||
  { echo "FAIL: the demo did not name the device"; exit 1; }
grep -q "127.0.0.11:$port" "$work/err" || { echo "FAIL: the demo did not name the port"; exit 1; }
grep -q "Address already in use" "$work/err" || { echo "FAIL: no reason from the system"; exit 1; }
# Nothing after the simulator ran: no data folder prepared, no client, no Xvfb.
[ ! -e "$work/build/demo-home" ] || { echo "FAIL: the demo went on to prepare the client"; exit 1; }
grep -q "Vantor demo" "$work/out" && { echo "FAIL: the demo went on to open the client"; exit 1; }

# The same fleet with --any-http-port starts beside the holder and reports the port it took.
"$build/bin/devsim" --fleet "$work/fleet.xml" --no-stdin --lan-search-port 0 --any-http-port \
  >"$work/sim" 2>&1 &
sim=$!
for _ in $(seq 300); do
  grep -qx ready "$work/sim" && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
grep -qx ready "$work/sim" || { cat "$work/sim"; echo "FAIL: --any-http-port did not start"; exit 1; }
listed=$(sed -n 's/^VSIM000002SIMAA .* http=127\.0\.0\.11:\([0-9]*\).*/\1/p' "$work/sim")
[ -n "$listed" ] && [ "$listed" != "$port" ] ||
  { cat "$work/sim"; echo "FAIL: the listing shows no free port for the garden camera"; exit 1; }

# The demo's data folder follows the ports the simulator reports, also for a kept device list.
python3 "$src/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --listing "$work/sim"
grep -q "<Port>$listed</Port>" "$work/home/camera.xml" || { echo "FAIL: port not written"; exit 1; }
echo "VSIM000002SIMAA x p2p=1 http=127.0.0.11:4242" >"$work/sim2"
python3 "$src/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --keep --listing "$work/sim2"
grep -q "<Port>4242</Port>" "$work/home/camera.xml" || { echo "FAIL: kept list not updated"; exit 1; }
echo "PASS"
