#!/usr/bin/env bash
# Benchmark of the P2P transport across NAT, in the NAT lab's namespaces (one run): throughput
# and 64-byte round trip of the direct and the relayed path as ratios to plain TCP between the
# same hosts, and the broker's memory and CPU per idle device with 1000 devices connected.
# Usage: bench/pppp/nat_bench.sh [BIN_DIR]   (default build/bin; builds nothing)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${1:-$HERE/../../build/bin}
for t in pppp_presence_load pppp_lab_client pppp_test_device; do
  [ -x "$BIN/$t" ] || { echo "build $t first (cmake --build build --target $t)"; exit 2; }
done
VANTOR_LAB_BENCH=1 exec bash "$HERE/../../tests/pppp/nat_lab.sh" "$BIN"
