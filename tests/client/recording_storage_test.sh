#!/usr/bin/env bash
# Recording storage that fails, with the whole client: the record folder on a disk that fills
# up (a 4 MiB tmpfs), then on a read-only mount. Each time the recording must pause, the user
# must be told once (not once per camera or per retry), the log must stay bounded, and the
# recording must go on by itself in a new file once space returns or the folder is writable.
# Needs root for the mounts, made in a private mount namespace that ends with the test.
#
# Usage: recording_storage_test.sh BUILD_DIR [SCREENSHOT_DIR]
set -uo pipefail
build=$1
shots=${2:-$build}
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$build/bin
if [ -z "${VANTOR_STORAGE_TEST_NS:-}" ]; then
  if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: the mounts need root and a private mount namespace"
    exit 77
  fi
  VANTOR_STORAGE_TEST_NS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
for tool in Xvfb xwininfo ffprobe python3 xwd convert "$bin/vantor" "$bin/devsim"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
export VANTOR_BROADCAST_ADDR=127.255.255.255
source "$root/bench/common/bench_lib.sh"
bench_tmpdir
work=$bench_tmp
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cat >"$work/fleet.xml" <<'XML'
<fleet>
  <device id="VSTO000001SIMAA" name="Store 1" kind="camera" user="admin" password="admin" width="640" height="360" fps="15" recordings="0"/>
  <device id="VSTO000002SIMAA" name="Store 2" kind="camera" user="admin" password="admin" width="640" height="360" fps="15" recordings="0"/>
</fleet>
XML
bench_xvfb 1024x768 "$work" || exit 1
bench_devsim "$bin/devsim" "$work/fleet.xml" "$work/devsim.log" || exit 1

# wait_for SECONDS COMMAND...: polls until the command succeeds; false on time-out.
wait_for() {
  local limit=$1
  shift
  local deadline=$(( $(date +%s) + limit ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    "$@" && return 0
    sleep 0.2
  done
  "$@"
}
told() { grep -c "recording paused ($1), the user is told" "$log" 2>/dev/null || true; }
told_once() { [ "$(told "$1")" -ge 1 ]; }
avi_count() { find "$rec" -name '*.avi' 2>/dev/null | wc -l; }
newer_avi_with_frames() {
  local f n
  while IFS= read -r f; do
    n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
      -of csv=p=0 "$f" 2>/dev/null | head -1)
    [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -gt 15 ] && return 0
  done < <(find "$rec" -name '*.avi' -newer "$work/mark" 2>/dev/null)
  return 1
}

for case in full readonly; do
  home=$work/home-$case
  python3 "$root/scripts/demo_home.py" "$work/fleet.xml" "$home" --panes 4 --record >/dev/null
  # No reserve and no record-over: the disk itself runs full, and nothing is deleted for space.
  sed -i -e 's|<RecReserveSpace>200<|<RecReserveSpace>0<|' -e 's|<RecRover>1<|<RecRover>0<|' \
    "$home/sysconfig.xml"
  rec=$home/rec
  mkdir -p "$rec"
  if [ $case = full ]; then
    mount -t tmpfs -o size=4m,mode=0700 tmpfs "$rec" || { fail "full: tmpfs mount"; continue; }
    # Most of the disk is taken already: the two cameras fill the rest in seconds.
    dd if=/dev/zero of="$rec/filler" bs=64k count=56 status=none
    cause="disk full"
  else
    mkdir -p "$rec/RecordFiles"
    mount --bind "$rec" "$rec" && mount -o remount,bind,ro "$rec" ||
      { fail "readonly: read-only mount"; continue; }
    cause="folder not writable"
  fi
  log=$work/client-$case.log
  # A new X connection can wait a while after a client with many of them went away.
  for _ in $(seq 180); do timeout 3 xwininfo -root >/dev/null 2>&1 && break; sleep 0.5; done
  VANTOR_DEBUG=1 "$bin/vantor" --home "$home" --auto-login >"$log" 2>&1 &
  pid=$!
  wait_for 60 told_once "$cause" || fail "$case: the user was not told that recording paused"
  # Retries every 2 s for both cameras: still told only once.
  sleep 8  # several retry periods, to show they tell nothing more
  [ "$(told "$cause")" -eq 1 ] || fail "$case: told $(told "$cause") times instead of once"
  xwd -root -silent | convert xwd:- "$shots/recording-storage-$case.png" 2>/dev/null
  lines=$(wc -l <"$log")
  echo "$case: told $(told "$cause") time(s), $lines log lines so far, $(avi_count) recording file(s)"
  # Space returns / the folder becomes writable: the recording goes on in a new file.
  touch "$work/mark"
  sleep 1  # file times have a granularity; new files must be newer than the mark
  if [ $case = full ]; then
    rm -f "$rec/filler"
  else
    mount -o remount,bind,rw "$rec"
  fi
  wait_for 40 newer_avi_with_frames || fail "$case: recording did not resume after the storage came back"
  echo "$case: resumed, $(avi_count) recording file(s)"
  kill -TERM "$pid"
  wait "$pid"
  # The pause is an event of each recording camera in the event feed, kept in events.txt.
  feed_word=recfail
  [ $case = full ] && feed_word=full
  feed_lines=$(awk -F'\t' -v w="$feed_word" '$2 == w' "$home/events.txt" 2>/dev/null | wc -l)
  [ "$feed_lines" -ge 1 ] || fail "$case: no '$feed_word' event in the event feed"
  # Bounded log: a minute of a full disk printed thousands of muxer lines before. (The
  # network libraries' per-command traces of VANTOR_DEBUG are not counted.)
  storage_lines=$(grep -c -i -E 'dts|space|avi|tarsil|record|paused|writ' "$log" || true)
  echo "$case: $(wc -l <"$log") log lines in all, $storage_lines about recording or storage"
  [ "$storage_lines" -le 20 ] || { fail "$case: $storage_lines log lines about recording"; \
    grep -i -E 'dts|space|avi|tarsil|record|paused|writ' "$log" | sort | uniq -c | sort -rn | head -5; }
  umount "$rec" 2>/dev/null
done

if [ $fails -ne 0 ]; then
  echo "recording_storage_test: $fails failure(s)"
  for f in "$work"/client-*.log; do echo "== $f"; tail -n 30 "$f"; done
  exit 1
fi
echo "recording_storage_test: passed"
