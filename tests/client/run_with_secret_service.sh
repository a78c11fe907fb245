#!/usr/bin/env bash
# Runs a test program in a private D-Bus session with private HOME and XDG folders, either with
# a Secret Service (gnome-keyring, its login keyring unlocked with an empty password) or with
# none: run_with_secret_service.sh keyring|none PROGRAM [ARGS...]
# The program learns which through VANTOR_TEST_SECRET_SERVICE. The keyring daemon ends with the
# session bus.
set -euo pipefail
mode=$1
shift
case "$mode" in keyring | none) ;; *) echo "mode keyring or none" >&2; exit 2 ;; esac
work=$(mktemp -d /tmp/vantor-secrets-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY  # no unlock prompt can appear anywhere
export VANTOR_TEST_SECRET_SERVICE=$mode
# A session bus that starts no service on demand: "none" stays none even when gnome-keyring is
# installed, and no unlock prompter is ever started.
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
# shellcheck disable=SC2016
exec dbus-run-session --config-file="$work/session.conf" -- bash -c '
  set -euo pipefail
  if [ "$VANTOR_TEST_SECRET_SERVICE" = keyring ]; then
    printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    for _ in $(seq 100); do
      if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
          grep -q "boolean true"; then
        break
      fi
      sleep 0.1
    done
  fi
  exec "$@"' run_with_secret_service "$@" 2> >(grep -v "Failed to set fd limit" >&2)
