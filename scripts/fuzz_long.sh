#!/usr/bin/env bash
# Long fuzzing: runs each fuzz target until it has used a given amount of processor time (not
# wall time, so a loaded machine still gives every target its share), then merges what it found
# with the committed seeds into a minimised corpus in tests/<module>/corpus/<target>, which the
# short runs of the test command start from.
#
# Usage: scripts/fuzz_long.sh [--cpu SECONDS] [--build DIR] [--jobs N] [TARGET ...]
#   --cpu   processor seconds per target (default 600)
#   --build the clang fuzz build (default build-fuzz; configured and built if missing)
#   --jobs  targets fuzzed side by side (default 1)
# Without targets, every target of the build is run. A summary line per target goes to
# <build>/fuzz_long.txt; a crash leaves its input as <build>/crash-* and fails the run.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cpu=600
build=build-fuzz
jobs=1
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -*) echo "fuzz_long: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [ ! -f "$build/fuzzers.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOR_FUZZ=ON -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF >/dev/null || exit 1
fi
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(grep -v '^$' "$build/fuzzers.txt")
cmake --build "$build" --target "${targets[@]}" >/dev/null || { echo "fuzz_long: build failed" >&2; exit 1; }

summary=$build/fuzz_long.txt
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# A report of undefined behaviour ends the run as a finding, whatever the caller's environment says.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Processor seconds used so far by a process (user + system).
cpu_seconds() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # Fields after the command name, which may hold spaces: utime is the 12th, stime the 13th.
  stat=${stat##*) }
  set -- $stat
  echo $(((${12} + ${13}) / $(getconf CLK_TCK)))
}

fuzz_one() {
  local f=$1 seeds work log pid used=0 rc
  seeds=$(find tests -type d -path "*/corpus/$f" | head -1)
  if [ -z "$seeds" ]; then
    echo "$f: no seed folder under tests/*/corpus" | tee -a "$summary"
    return 1
  fi
  work=$build/corpus/$f
  log=$build/fuzz_long_$f.log
  mkdir -p "$work"
  local before
  before=$(find "$seeds" -type f | wc -l)
  "$build/bin/$f" -rss_limit_mb=2048 -timeout=25 -artifact_prefix="$build/" -print_final_stats=1 \
    "$work" "$seeds" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    used=$(cpu_seconds "$pid") || break
    [ "$used" -ge "$cpu" ] && { kill -INT "$pid"; break; }
    sleep 5
  done
  wait "$pid"
  rc=$?
  # libFuzzer exits 0 or 72 (interrupted) when stopped by SIGINT; anything else is a finding.
  if [ $rc -ne 0 ] && [ $rc -ne 72 ] && [ $rc -ne 130 ]; then
    echo "$f: FAILED after ${used} s of processor time (exit $rc, see $log)" | tee -a "$summary"
    return 1
  fi
  local merged=$build/merged_$f
  rm -rf "$merged"
  mkdir -p "$merged"
  if ! "$build/bin/$f" -merge=1 -rss_limit_mb=2048 -timeout=25 "$merged" "$seeds" "$work" \
       >>"$log" 2>&1; then
    echo "$f: merge failed (see $log)" | tee -a "$summary"
    return 1
  fi
  find "$seeds" -type f -delete
  cp "$merged"/* "$seeds"/ 2>/dev/null
  rm -rf "$merged"
  local runs cov ft after
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  after=$(find "$seeds" -type f | wc -l)
  echo "$f: ${used} s processor time, ${runs:-?} runs, cov ${cov:-?} ft ${ft:-?}, corpus $before -> $after files" \
    | tee -a "$summary"
}

failed=0
running=0
for f in "${targets[@]}"; do
  fuzz_one "$f" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
[ "$failed" -eq 0 ]
