#!/usr/bin/env bash
# Video panes on KDE's compositor at a fractional scale: kwin_wayland renders headless to a
# virtual 1280x800 output at scale 1.5 (1920x1200 pixels, no Xwayland), the client runs on Qt's
# wayland plugin against it with four simulated 720p cameras in a 2x2 grid. Two pictures of the
# output a second apart (kwin's screenshot interface) must show video changing in each pane,
# and every pane must draw into buffers of 1.5x its size (the client's trace says what it made):
# not 2x shrunk by the compositor, not 1x enlarged.
#
# Usage: kwin_video_test.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$build/bin
for tool in kwin_wayland dbus-run-session gdbus ffmpeg python3 "$bin/vantor" "$bin/devsim"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp

# Debian's kwin_wayland carries the file capability cap_sys_resource (for real-time
# scheduling); where the bounding set lacks it (containers) the kernel refuses to run it at
# all. A copy without the capability runs the same compositor.
kwin=$(command -v kwin_wayland)
if ! "$kwin" --version >/dev/null 2>&1; then
  cp "$kwin" "$work/kwin_wayland" && kwin=$work/kwin_wayland
  "$kwin" --version >/dev/null 2>&1 || { echo "SKIP: kwin_wayland cannot run here"; exit 77; }
fi

cat >"$work/fleet.xml" <<'XML'
<fleet>
  <device id="VKWN000001SIMAA" name="Plasma 1" kind="camera" user="admin" password="admin" width="1280" height="720" fps="25" recordings="0"/>
  <device id="VKWN000002SIMAA" name="Plasma 2" kind="camera" user="admin" password="admin" width="1280" height="720" fps="25" recordings="0"/>
  <device id="VKWN000003SIMAA" name="Plasma 3" kind="camera" user="admin" password="admin" width="1280" height="720" fps="25" recordings="0"/>
  <device id="VKWN000004SIMAA" name="Plasma 4" kind="camera" user="admin" password="admin" width="1280" height="720" fps="25" recordings="0"/>
</fleet>
XML
bench_devsim "$bin/devsim" "$work/fleet.xml" "$work/devsim.log" --content scene || exit 1
python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$work/home" --panes 4

# kwin lets a process take screenshots when a desktop file with its executable asks for the
# interface: this one names gdbus, and lives only in this test's data folder.
mkdir -m 700 "$work/xdg"
mkdir -p "$work/data/applications" "$work/config" "$work/cache"
cat >"$work/data/applications/vantor-test-shot.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test screenshot
Exec=$(readlink -f "$(command -v gdbus)")
NoDisplay=true
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
DESKTOP
export XDG_RUNTIME_DIR=$work/xdg XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache
socket=vantor-kwin-$$
# kwin itself is stopped at the end, and dbus-run-session then stops the session's bus:
# stopping dbus-run-session instead would leave both running.
dbus-run-session -- bash -c \
  'echo $$ >"$1/kwin.pid"; echo "$DBUS_SESSION_BUS_ADDRESS" >"$1/bus"; shift; exec "$@"' _ "$work" \
  "$kwin" --virtual --width 1280 --height 800 --scale 1.5 --socket "$socket" --no-lockscreen \
  --no-global-shortcuts --no-kactivities >"$work/kwin.log" 2>&1 &
session=$!
for _ in $(seq 150); do [ -S "$work/xdg/$socket" ] && [ -s "$work/bus" ] && break; sleep 0.1; done
if [ -s "$work/kwin.pid" ]; then bench_pids+=("$(cat "$work/kwin.pid")"); else bench_pids+=($session); fi
[ -S "$work/xdg/$socket" ] || { echo "FAIL: kwin did not start"; tail -20 "$work/kwin.log"; exit 1; }
bus=$(cat "$work/bus")

WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland DISPLAY= VANTOR_DEBUG=1 \
  "$bin/vantor" --home "$work/home" --auto-login >"$work/client.log" 2>&1 &
client=$!
bench_pids+=($client)

# The output in its own pixels (1920x1200, 32-bit premultiplied ARGB) as gray bytes.
shot() {
  rm -f "$work/shot.raw"
  local meta
  meta=$(timeout 20 gdbus call -a "$bus" -d org.kde.KWin -o /org/kde/KWin/ScreenShot2 \
    -m org.kde.KWin.ScreenShot2.CaptureWorkspace "{'native-resolution': <true>}" 'handle 3' \
    3>"$work/shot.raw" 2>>"$work/shot.err") || return 1
  case "$meta" in *"'width': <uint32 1920>"*) ;; *) echo "unexpected shot: $meta" >&2; return 1;; esac
  case "$meta" in *"'height': <uint32 1200>"*) ;; *) echo "unexpected shot: $meta" >&2; return 1;; esac
  # The pixels come through the pipe after the answer.
  for _ in $(seq 50); do [ "$(stat -c %s "$work/shot.raw")" -ge 9216000 ] && break; sleep 0.1; done
  ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgra -s 1920x1200 -i "$work/shot.raw" \
    -f rawvideo -pix_fmt gray "$1"
}
# Whether video moves in all four panes (tests/client/four_panes_move.py). A pane is about
# 525x445 device pixels (some 400 cells of 24, the moving car, walker and noise about 30 of
# them); a frozen pane moves none.
four_panes_move() {
  python3 "$root/tests/client/four_panes_move.py" "$1" "$2" 1920 1200 24 6 10 450
}

# Pictures of the screen only once every pane has drawn: the window appearing between two
# pictures would look like motion everywhere.
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ] &&
  [ "$(grep -c "lumeno: pane buffer" "$work/client.log")" -lt 4 ]; do
  kill -0 $client 2>/dev/null || { echo "FAIL: the client ended"; tail -20 "$work/client.log"; exit 1; }
  sleep 0.2
done
moving=no verdict="no picture taken"
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
  kill -0 $client 2>/dev/null || { echo "FAIL: the client ended"; tail -20 "$work/client.log"; exit 1; }
  shot "$work/a.gray" && sleep 1 && shot "$work/b.gray" || { sleep 1; continue; }
  if verdict=$(four_panes_move "$work/a.gray" "$work/b.gray"); then
    moving=yes
    break
  fi
done
ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgra -s 1920x1200 -i "$work/shot.raw" \
  "$build/kwin-video.png" || true
fails=0
if ! grep -q libqwayland "/proc/$client/maps"; then
  echo "FAIL: the client did not run on Qt's wayland plugin"; fails=1
fi
if grep -qi "sub-surface\|subsurface" "$work/client.log"; then
  echo "FAIL: the client could not draw panes on kwin:"; grep -i "surface" "$work/client.log"; fails=1
fi
if [ "$moving" != yes ]; then
  echo "FAIL: video does not move in all four panes on kwin: $verdict (see $build/kwin-video.png)"
  [ -s "$work/shot.err" ] && tail -3 "$work/shot.err"
  fails=1
fi
# Every buffer made at the fractional scale is 1.5x its pane, rounded (or the picture's size,
# when the pane is larger than the picture); at least one per pane.
if ! buffers=$(python3 - "$work/client.log" <<'PY'
import re, sys
made = re.findall(r"lumeno: pane buffer (\d+)x(\d+) for (\d+)x(\d+), picture (\d+)x(\d+), "
                  r"scale (\d+)/120 \((\w+)\)", open(sys.argv[1], errors="replace").read())
made = [tuple(int(v) for v in m[:7]) + (m[7],) for m in made]
frac = [m for m in made if m[7] == "fractional"]
# Only buffers smaller than their picture show the scale (the compositor enlarges the rest).
bad = [m for m in frac if m[6] != 180 or m[0] != min((m[2] * 180 + 60) // 120, m[4])
       or m[1] != min((m[3] * 180 + 60) // 120, m[5])]
scaled = [m for m in frac if m[0] < m[4] and m[1] < m[5]]
sizes = sorted({f"{m[0]}x{m[1]} for {m[2]}x{m[3]} of {m[4]}x{m[5]}" for m in frac})
print(f"{len(frac)} buffer sizes at 180/120 ({', '.join(sizes)}), {len(made) - len(frac)} at an integer scale")
if bad:
    print("wrong sizes:", bad)
sys.exit(0 if len(scaled) >= 4 and not bad else 1)
PY
); then
  echo "FAIL: the panes did not get 1.5x buffers: $buffers"; grep "pane buffer" "$work/client.log" | head; fails=1
fi
# Without the fractional scale (as on a compositor that lacks it) the panes keep the window's
# integer buffer scale: the client again, told to ignore the manager.
kill $client; wait $client 2>/dev/null
WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland DISPLAY= VANTOR_DEBUG=1 LUMENO_NO_FRACTIONAL_SCALE=1 \
  "$bin/vantor" --home "$work/home" --auto-login >"$work/client-integer.log" 2>&1 &
client=$!
bench_pids+=($client)
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ] &&
  [ "$(grep -c "lumeno: pane buffer" "$work/client-integer.log")" -lt 4 ]; do
  kill -0 $client 2>/dev/null || break
  sleep 0.2
done
if ! integer=$(python3 - "$work/client-integer.log" <<'PY'
import re, sys
made = re.findall(r"lumeno: pane buffer (\d+)x(\d+) for (\d+)x(\d+), picture (\d+)x(\d+), "
                  r"scale (\d+)/120 \((\w+)\)", open(sys.argv[1], errors="replace").read())
made = [tuple(int(v) for v in m[:7]) + (m[7],) for m in made]
bad = [m for m in made if m[7] != "integer" or m[6] % 120
       or m[0] != min(m[2] * m[6] // 120, m[4]) or m[1] != min(m[3] * m[6] // 120, m[5])]
print(f"without it {len(made)} buffer sizes at integer scales "
      f"({', '.join(sorted({f'{m[0]}x{m[1]} for {m[2]}x{m[3]} at {m[6]}/120' for m in made}))})")
if bad:
    print("wrong sizes:", bad)
sys.exit(0 if len(made) >= 4 and not bad else 1)
PY
); then
  echo "FAIL: without the fractional scale the panes did not keep the integer scale: $integer"; fails=1
fi
echo "kwin $("$kwin" --version 2>/dev/null | awk '{print $2}'): $verdict; $buffers; $integer; screenshot $build/kwin-video.png"
exit $fails
