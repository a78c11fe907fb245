#!/usr/bin/env bash
# Builds Vantor and runs every test: the ordinary build, the ASan/UBSan build, the
# ThreadSanitizer build of the library, transport, player and device-model suites, and a short
# libFuzzer run of every fuzz target. Exits non-zero on any failure.
# Checks first that the tree is formatted (scripts/format.sh).
# Options via environment: VANTOR_SKIP_ASAN=1, VANTOR_SKIP_TSAN=1, VANTOR_SKIP_FUZZ=1,
# VANTOR_SKIP_PACKAGE=1, FUZZ_SECONDS (default 5).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh || { echo "dependency installation failed"; exit 1; }

export VANTOR_BROADCAST_ADDR=127.255.255.255
jobs=$(nproc)
# A developer machine with ccache rebuilds the four trees from its cache; CI without it is unchanged.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
fuzz_seconds=${FUZZ_SECONDS:-5}
passed=0
failed=0
ctest_args=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT

count_ctest() {
  # "100% tests passed, 0 tests failed out of 42"
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  bad=$(echo "$line" | sed -E 's/.*, ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

run_suite() {  # name builddir build-target(or "all") cmake-args...
  local name=$1 dir=$2 target=$3
  shift 3
  # ctest_args: extra ctest arguments of this suite (set by the caller, then cleared).
  echo "=== $name: configure and build"
  if ! cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DVANTOR_WERROR=ON "$@" >"$log" 2>&1 ||
     ! cmake --build "$dir" -j "$jobs" --target "$target" >>"$log" 2>&1; then
    tail -60 "$log"
    echo "$name: build failed"
    failed=$((failed + 1))
    return
  fi
  echo "=== $name: tests"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300 "${ctest_args[@]}") 2>&1 |
    tee "$log"
  ctest_args=()
  count_ctest
}

# The tree stays formatted: a stray file fails here, before anything is built.
echo "=== format"
if bash scripts/format.sh --check 2>&1 | tee "$log" | tail -1 && ! grep -q "not formatted (" "$log"; then
  passed=$((passed + 1))
else
  grep "not formatted (" "$log" | head -20
  failed=$((failed + 1))
fi

run_suite "release" build all -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The Debian package of the release build: contents, lintian, installed-tree runs.
if [ "${VANTOR_SKIP_PACKAGE:-0}" != 1 ]; then
  echo "=== package: build and check"
  bash scripts/package_check.sh build 2>&1 | tee "$log"
  line=$(grep -E '^package checks: [0-9]+ passed, [0-9]+ failed' "$log" | tail -1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
  else
    passed=$((passed + $(echo "$line" | sed -E 's/.*: ([0-9]+) passed.*/\1/')))
    failed=$((failed + $(echo "$line" | sed -E 's/.*, ([0-9]+) failed.*/\1/')))
  fi
fi

if [ "${VANTOR_SKIP_ASAN:-0}" != 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The accessibility walks (names and Tab order of every window) run in the ordinary suite.
  ctest_args=(-LE a11y_walk)
  run_suite "asan+ubsan" build-asan all -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_BENCH=OFF
fi

if [ "${VANTOR_SKIP_TSAN:-0}" != 1 ]; then
  # Any data race fails its test (ThreadSanitizer's exit code); the build holds only the suites
  # listed in VANTOR_TSAN_TESTS (CMakeLists.txt).
  export TSAN_OPTIONS="second_deadlock_stack=1 history_size=4"
  run_suite "tsan" build-tsan vantor_tsan_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOR_SANITIZE=thread -DVANTOR_BENCH=OFF
fi

if [ "${VANTOR_SKIP_FUZZ:-0}" != 1 ] && command -v clang++ >/dev/null; then
  # Undefined behaviour is a finding here too, also when the sanitizer stage was skipped.
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  echo "=== fuzz: configure and build"
  if CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja "${launcher[@]}" -DVANTOR_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
       -DVANTOR_FUZZ=ON -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF >"$log" 2>&1; then
    mapfile -t fuzzers < <(grep -v '^$' build-fuzz/fuzzers.txt)
    # The libraries too: their lock annotations are checked (-Wthread-safety) in this clang build.
    if [ ${#fuzzers[@]} -gt 0 ] && cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]}" \
         pppp darvel morsk lumeno >>"$log" 2>&1; then
      # One target per core at a time (each runs single-threaded); results in the list's order.
      fuzzlogs=$(mktemp -d)
      for f in "${fuzzers[@]}"; do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
        (
          corpus=build-fuzz/corpus/$f
          mkdir -p "$corpus"
          seeds=$(find tests -type d -path "*/corpus/$f" | head -1)
          build-fuzz/bin/"$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
            -artifact_prefix=build-fuzz/ "$corpus" ${seeds:+"$seeds"} >"$fuzzlogs/$f.log" 2>&1
          echo $? >"$fuzzlogs/$f.rc"
        ) &
      done
      wait
      for f in "${fuzzers[@]}"; do
        if [ "$(cat "$fuzzlogs/$f.rc" 2>/dev/null)" = 0 ]; then
          # libFuzzer's closing "Done N runs" (a "#N" count can also appear inside its dictionary dump)
          echo "fuzz $f: ok ($(grep -oE 'Done [0-9]+ runs' "$fuzzlogs/$f.log" | tail -1 | grep -oE '[0-9]+') runs)"
          passed=$((passed + 1))
        else
          tail -40 "$fuzzlogs/$f.log"
          echo "fuzz $f: FAILED"
          failed=$((failed + 1))
        fi
      done
      rm -rf "$fuzzlogs"
    elif [ ${#fuzzers[@]} -gt 0 ]; then
      tail -60 "$log"; echo "fuzz: build failed"; failed=$((failed + 1))
    fi
  else
    tail -40 "$log"; echo "fuzz: configure failed"; failed=$((failed + 1))
  fi
fi

echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
