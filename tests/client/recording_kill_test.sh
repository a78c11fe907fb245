#!/usr/bin/env bash
# Kills the client while it records two cameras and checks what is left on disk: with SIGTERM
# (a logout or shutdown) the ordinary shutdown runs, so every recording is finished and the
# device list is saved; with SIGKILL (a crash) every recording still holds all but at most 2 s
# of what was recorded, and the next start gives it its index back. Frames are counted by
# reading them (ffprobe -count_frames): ffprobe's exit code alone says nothing about an
# unfinished AVI.
#
# Usage: recording_kill_test.sh BUILD_DIR [SECONDS]
set -uo pipefail
build=$1
seconds=${2:-12}
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$build/bin
for tool in Xvfb xwininfo ffprobe python3 "$bin/vantor" "$bin/devsim"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Two small cameras at a low bitrate: the case where buffered data took longest to reach disk.
cat >"$work/fleet.xml" <<'XML'
<fleet>
  <device id="VKIL000001SIMAA" name="Kill 1" kind="camera" user="admin" password="admin" width="320" height="240" fps="10" recordings="0"/>
  <device id="VKIL000002SIMAA" name="Kill 2" kind="camera" user="admin" password="admin" width="320" height="240" fps="10" recordings="0"/>
</fleet>
XML
bench_xvfb 1024x768 "$work" || exit 1
bench_devsim "$bin/devsim" "$work/fleet.xml" "$work/devsim.log" || exit 1

now() { date +%s.%N; }

# Frames read from the first video stream of a file, and whether its writer finished it.
frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1" 2>/dev/null | head -1
}
finished() {
  python3 - "$1" <<'PY'
import os, struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(12)
size = struct.unpack("<I", head[4:8])[0]
sys.exit(0 if head[:4] == b"RIFF" and size != 0xFFFFFFFF and size + 8 <= os.path.getsize(sys.argv[1]) else 1)
PY
}

# The X server sometimes takes a while to answer a new connection after a client with many
# connections (the player opens its own) went away; a client started then waits in
# XOpenDisplay. The next client starts once the server answers again.
wait_x() {
  local deadline=$(( $(date +%s) + 90 ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    timeout 3 xwininfo -root >/dev/null 2>&1 && return 0
    sleep 0.5
  done
  fail "the X server did not answer for 90 s"
  return 1
}

# run_client HOME LOG: starts the client, logged in, recording every pane; pid in client_pid.
run_client() {
  wait_x
  VANTOR_DEBUG=1 "$bin/vantor" --home "$1" --auto-login >"$2" 2>&1 &
  client_pid=$!
}

for sig in TERM KILL; do
  home=$work/home-$sig
  python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$home" --panes 4 --record >/dev/null
  run_client "$home" "$work/client-$sig.log"
  declare -A first_seen=()
  deadline=$(( $(date +%s) + 60 ))
  # Each file's start is the moment it appears (its first key frame).
  while [ "${#first_seen[@]}" -lt 2 ] && [ "$(date +%s)" -lt "$deadline" ]; do
    while IFS= read -r -d '' f; do
      [ -n "${first_seen[$f]:-}" ] || first_seen[$f]=$(now)
    done < <(find "$home/rec" -name '*.avi' -print0 2>/dev/null)
    sleep 0.1
  done
  if [ "${#first_seen[@]}" -lt 2 ]; then
    fail "$sig: the client did not start recording both cameras (see client-$sig.log)"
    kill -KILL "$client_pid" 2>/dev/null; wait "$client_pid" 2>/dev/null
    continue
  fi
  sleep "$seconds"  # the length of the recording, not a wait for something to happen
  killed_at=$(now)
  touch -d "@${killed_at%.*}" "$work/before-kill"
  kill -"$sig" "$client_pid"
  wait "$client_pid"
  rc=$?
  if [ "$sig" = TERM ]; then
    [ "$rc" -eq 0 ] || fail "TERM: the client exited with $rc instead of shutting down"
    [ "$home/camera.xml" -nt "$work/before-kill" ] || fail "TERM: camera.xml was not written at shutdown"
    python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' "$home/camera.xml" ||
      fail "TERM: camera.xml is not well-formed"
    grep -q "signal 15, shutting down" "$work/client-$sig.log" ||
      fail "TERM: the shutdown was not the one the signal asked for"
  fi
  for f in "${!first_seen[@]}"; do
    length=$(python3 -c "print(${killed_at} - ${first_seen[$f]})")
    n=$(frames "$f")
    n=${n:-0}
    # 10 frames a second; at most 2 s may be lost.
    need=$(python3 -c "import math; print(max(0, math.floor((${length} - 2) * 10)))")
    state=unfinished
    if finished "$f"; then state=finished; fi
    echo "$sig: $(basename "$f"): recorded ${length%.*}.$(echo "${length#*.}" | cut -c1-2) s, $n frames readable (at least $need), $state"
    [ "$n" -ge "$need" ] || fail "$sig: $f holds $n frames, fewer than $need"
    if [ "$sig" = TERM ] && [ "$state" != finished ]; then
      fail "TERM: $f was not finished by the shutdown"
    fi
    if [ "$sig" = KILL ]; then
      echo "$f $n" >>"$work/killed.txt"
    fi
  done
  unset first_seen
done

# The next start repairs what the kill left: same frames, now with an index.
if [ -s "$work/killed.txt" ]; then
  home=$work/home-KILL
  run_client "$home" "$work/client-restart.log"
  deadline=$(( $(date +%s) + 60 ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    all=1
    while read -r f _; do finished "$f" || all=0; done <"$work/killed.txt"
    [ $all -eq 1 ] && break
    sleep 0.2
  done
  kill -TERM "$client_pid"
  wait "$client_pid"
  while read -r f n; do
    after=$(frames "$f")
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" 2>/dev/null)
    state=unfinished
    if finished "$f"; then state=finished; fi
    echo "restart: $(basename "$f"): $state, ${after:-0} frames (before ${n}), duration ${duration:-none}"
    [ "$state" = finished ] || fail "restart: $f was not repaired"
    [ "${after:-0}" -ge "$n" ] || fail "restart: the repair of $f lost frames (${after:-0} < $n)"
    ls "$(dirname "$f")"/*.repair >/dev/null 2>&1 && fail "restart: a repair copy was left beside $f"
  done <"$work/killed.txt"
fi

if [ $fails -ne 0 ]; then
  echo "recording_kill_test: $fails failure(s)"
  for f in "$work"/client-*.log; do echo "== $f"; grep -a -A12 -E "Direct leak|runtime error" "$f" | head -30; tail -n 20 "$f"; done
  exit 1
fi
echo "recording_kill_test: passed"
