#!/usr/bin/env bash
# Video panes on GNOME's compositor: mutter runs nested on a private Xvfb as a Wayland-only
# compositor (no Xwayland), the client runs on Qt's wayland plugin against it with four
# simulated cameras in a 2x2 grid, and two pictures of the screen a second apart must show
# video changing in each of the four panes, while the client draws through sub-surfaces (it
# says so on stderr when the compositor lacks them).
#
# Usage: mutter_video_test.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$build/bin
for tool in mutter dbus-run-session Xvfb xwd ffmpeg python3 "$bin/vantor" "$bin/devsim"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

cat >"$work/fleet.xml" <<'XML'
<fleet>
  <device id="VMUT000001SIMAA" name="Gnome 1" kind="camera" user="admin" password="admin" width="640" height="360" fps="25" recordings="0"/>
  <device id="VMUT000002SIMAA" name="Gnome 2" kind="camera" user="admin" password="admin" width="640" height="360" fps="25" recordings="0"/>
  <device id="VMUT000003SIMAA" name="Gnome 3" kind="camera" user="admin" password="admin" width="640" height="360" fps="25" recordings="0"/>
  <device id="VMUT000004SIMAA" name="Gnome 4" kind="camera" user="admin" password="admin" width="640" height="360" fps="25" recordings="0"/>
</fleet>
XML
bench_xvfb 1280x800 "$work" || exit 1
bench_devsim "$bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene || exit 1
python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes 4

mkdir -m 700 "$work/xdg"
socket=vantor-mutter-$$
# mutter itself is stopped at the end, and dbus-run-session then stops the session's bus:
# stopping dbus-run-session instead would leave both running.
XDG_RUNTIME_DIR="$work/xdg" dbus-run-session -- bash -c 'echo $$ >"$1/mutter.pid"; shift; exec "$@"' \
  _ "$work" mutter --nested --wayland --no-x11 --wayland-display "$socket" >"$work/mutter.log" 2>&1 &
session=$!
for _ in $(seq 150); do [ -S "$work/xdg/$socket" ] && break; sleep 0.1; done
if [ -s "$work/mutter.pid" ]; then bench_pids+=("$(cat "$work/mutter.pid")"); else bench_pids+=($session); fi
[ -S "$work/xdg/$socket" ] || { echo "FAIL: mutter did not start"; tail -20 "$work/mutter.log"; exit 1; }

XDG_RUNTIME_DIR="$work/xdg" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland DISPLAY= \
  "$bin/vantor" --home "$work/home" --auto-login >"$work/client.log" 2>&1 &
client=$!
bench_pids+=($client)

shot() {
  timeout 20 xwd -root -silent -out "$work/shot.xwd" &&
    ffmpeg -nostdin -loglevel error -y -i "$work/shot.xwd" -f rawvideo -pix_fmt gray "$1"
}
# Whether video moves in all four panes (tests/client/four_panes_move.py). A pane is about
# 170x210: 140 cells of 16, nearly all moving (sensor noise); the device list's thumbnails
# beside the grid are a few cells at most.
four_panes_move() {
  python3 "$root/tests/client/four_panes_move.py" "$1" "$2" 1280 800 16 4 40 300
}

moving=no verdict="no picture taken"
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
  kill -0 $client 2>/dev/null || { echo "FAIL: the client ended"; tail -20 "$work/client.log"; exit 1; }
  shot "$work/a.gray" && sleep 1 && shot "$work/b.gray" || continue
  if verdict=$(four_panes_move "$work/a.gray" "$work/b.gray"); then
    moving=yes
    break
  fi
done
ffmpeg -nostdin -loglevel error -y -i "$work/shot.xwd" "$build/mutter-video.png" || true
fails=0
if ! grep -q libqwayland "/proc/$client/maps"; then
  echo "FAIL: the client did not run on Qt's wayland plugin"; fails=1
fi
if grep -qi "sub-surface\|subsurface" "$work/client.log"; then
  echo "FAIL: the client could not draw panes on mutter:"; grep -i "surface" "$work/client.log"; fails=1
fi
if [ "$moving" != yes ]; then
  echo "FAIL: video does not move in all four panes on mutter: $verdict (see $build/mutter-video.png)"
  fails=1
fi
echo "$(mutter --version 2>/dev/null | head -1): $verdict; screenshot $build/mutter-video.png"
exit $fails
