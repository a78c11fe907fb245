#!/usr/bin/env bash
# Runs one GUI test: under its own D-Bus session (the accessibility bus starts on demand), as
# root also in a private mount namespace so the test may mount a folder read-only for itself.
# Usage: run_gui_test.sh TEST.py BUILD_DIR
set -euo pipefail
test_py=$1
build=$2
for tool in dbus-run-session Xvfb xdotool xwd ffmpeg /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "$tool" ]; then
    echo "SKIP: $tool is missing (bash scripts/deps.sh installs it)"
    exit 77
  fi
done
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "SKIP: python3-pyatspi is missing (bash scripts/deps.sh installs it)"
  exit 77
fi
export VANTOR_BROADCAST_ADDR=127.255.255.255
# A runtime folder of this run's own: the accessibility bus puts its socket there, named after
# the display. Shared (~/.cache/at-spi without one), a run whose Xvfb got the display number of
# a run just ended had its socket removed by that run's bus as it went, and the client never
# appeared on the bus.
runtime=$(mktemp -d /tmp/vantor-gui-runtime-XXXXXX)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
run=(dbus-run-session -- /usr/bin/python3 "$test_py" "$build")
if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
  export VANTOR_GUI_PRIVATE_MOUNTS=1
  unshare -m --propagation private "${run[@]}"
  exit
fi
"${run[@]}"
