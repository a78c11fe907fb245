#!/usr/bin/env bash
# Builds the Debian package from an existing release build and checks it: contents, RPATH,
# dependencies, lintian, the programs' --help and --version, and runs of the installed tree
# (unpacked with dpkg -x and mounted read-only in a private mount namespace) under Xvfb that
# must reach the login dialog in the language the locale or the settings ask for, then cancel
# it and leave files only in the XDG data folder.
# Usage: package_check.sh [BUILD_DIR]. Prints one "ok"/"FAILED" line per check and, last,
# "package checks: N passed, M failed"; exits non-zero when a check failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(cd "${1:-build}" && pwd)
passed=0
failed=0
check() {  # name command...
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "package checks: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

tmp=$(mktemp -d /tmp/vantor-pkgcheck-XXXXXX)
xvfb_pid=""
client_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

deb=$(VANTOR_BUILD_DIR=$build VANTOR_SKIP_BUILD=1 bash scripts/package.sh 2>"$tmp/package.log" | tail -1)
if [ ! -f "$deb" ]; then
  tail -30 "$tmp/package.log"
  check "package builds" false
  finish
fi
check "package builds ($(basename "$deb"))" true

# ---- contents ----
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/contents"
contents_ok() {
  local missing=0 p
  for p in /usr/bin/vantor /usr/bin/vantor-cli /usr/bin/devsim /usr/bin/pellion \
           /usr/lib/vantor/libdarvel.so /usr/lib/vantor/libmorsk.so /usr/lib/vantor/liblumeno.so \
           /usr/lib/vantor/libpppp.so /usr/lib/vantor/libtarsil.so \
           /usr/share/vantor/skin/language/ipc_english.xml /usr/share/vantor/skin/language/ipc_germany.xml \
           /usr/share/vantor/skin/language/ipc_french.xml /usr/share/vantor/skin/language/ipc_czech.xml \
           /usr/share/vantor/skin/language/ipc_ESP.xml /usr/share/vantor/skin/language/ipc_china.xml \
           /usr/share/applications/net.vantor.Vantor.desktop \
           /usr/share/metainfo/net.vantor.Vantor.metainfo.xml \
           /usr/share/icons/hicolor/16x16/apps/vantor.png /usr/share/icons/hicolor/48x48/apps/vantor.png \
           /usr/share/icons/hicolor/256x256/apps/vantor.png /usr/share/icons/hicolor/scalable/apps/vantor.svg \
           /usr/share/man/man1/vantor.1.gz /usr/share/man/man1/vantor-cli.1.gz /usr/share/man/man1/devsim.1.gz \
           /usr/share/man/man1/pellion.1.gz \
           /usr/share/doc/vantor/copyright /usr/share/doc/vantor/changelog.gz; do
    grep -qx "$p" "$tmp/contents" || { echo "  missing $p"; missing=1; }
  done
  [ "$(grep -c '^/usr/share/vantor/skin/skin_default/.*\.bmp$' "$tmp/contents")" -gt 20 ] ||
    { echo "  skins missing"; missing=1; }
  # Nothing outside the FHS places a package may use, nothing from the build tree.
  if grep -vE '^/(usr/(bin|lib/vantor|share/(vantor|applications|metainfo|icons|man|doc))(/|$)|usr/?$|usr/lib/?$|usr/share/?$|$)' "$tmp/contents"; then
    echo "  unexpected paths above"; missing=1
  fi
  return $missing
}
check "contents" contents_ok
depends=$(dpkg-deb -f "$deb" Depends)
check "dependencies computed ($depends)" \
  bash -c '[[ "$1" == *libqt6widgets6* && "$1" == *libavcodec* && "$1" == *libc6* ]]' _ "$depends"

# ---- lintian ----
lintian --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
lintian_rc=$?
grep -E '^(E|W):' "$tmp/lintian.log" | sed 's/^/  /'
check "lintian reports no errors" test "$lintian_rc" -eq 0 -a "$(grep -c '^E:' "$tmp/lintian.log")" -eq 0
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry valid" desktop-file-validate "$root/packaging/net.vantor.Vantor.desktop"
fi

# ---- the installed tree ----
tree=$tmp/root
mkdir -p "$tree"
dpkg -x "$deb" "$tree"
rpath_ok() {
  readelf -d "$tree/usr/bin/vantor" | grep -q 'R.*PATH.*\[\$ORIGIN/\.\./lib/vantor\]' &&
    readelf -d "$tree/usr/lib/vantor/libdarvel.so" | grep -q 'R.*PATH.*\[\$ORIGIN\]'
}
check "RPATH to /usr/lib/vantor" rpath_ok
for prog in vantor vantor-cli devsim; do
  check "$prog --version" bash -c '"$1" --version | grep -qE "^$2 [0-9]+\.[0-9]+"' _ "$tree/usr/bin/$prog" "$prog"
  check "$prog --help" bash -c '"$1" --help >/dev/null' _ "$tree/usr/bin/$prog"
done
check "vantor --help names --home and the data folder rules" bash -c \
  'env -u DISPLAY "$1" --help | tr "\n" " " | grep -q -- "--home.*VANTOR_HOME.*XDG_DATA_HOME/vantor.*/usr/share/vantor"' \
  _ "$tree/usr/bin/vantor"

# Read-only: a bind mount of the unpacked tree remounted read-only, in a private mount
# namespace. Where namespaces are not allowed the tree's own listing is compared instead.
readonly_mode="read-only mount (unshare -m)"
if ! unshare -m --propagation private true 2>/dev/null; then
  readonly_mode="unchanged-tree check (no mount namespace here)"
fi
echo "installed-tree runs: $readonly_mode"
(cd "$tree" && find . -printf '%p %s %T@\n' | sort) >"$tmp/tree-before"

# Xvfb picks a free display number itself and writes it to the descriptor once it listens.
# -noreset: the server would otherwise reset each time the last client leaves, between runs.
start_xvfb() {
  rm -f "$tmp/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display=""
  for _ in $(seq 1 100); do
    [ -s "$tmp/display" ] && display=:$(head -1 "$tmp/display") && break
    sleep 0.1
  done
  [ -n "$display" ] && DISPLAY=$display xdpyinfo >/dev/null 2>&1
}
xvfb_alive() {
  kill -0 "$xvfb_pid" 2>/dev/null && DISPLAY=$display xdpyinfo >/dev/null 2>&1
}
start_xvfb || { cat "$tmp/xvfb.log"; check "Xvfb starts" false; finish; }

# The id of a viewable top-level window whose name is exactly $1 (UTF-8, as xwininfo prints it).
find_window() {
  local id
  for id in $(DISPLAY=$display xwininfo -root -tree 2>/dev/null |
              grep -F "\"$1\": (\"vantor\"" | awk '{print $1}'); do
    if DISPLAY=$display xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return
    fi
  done
}

# run_client NAME TITLE ENV... : one run in a fresh home; the login dialog must show TITLE.
# If the display server itself went away, its log is shown and the run is made once more on a
# new one: that says nothing about the package, and a client that fails on a live server
# still fails the check.
run_client() {
  run_client_once "$@" && return 0
  xvfb_alive && return 1
  echo "  the display server $display ended; its log:"
  sed 's/^/    /' "$tmp/xvfb.log"
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  start_xvfb || { echo "  no new display server"; return 1; }
  echo "  again on $display"
  run_client_once "$@"
}
run_client_once() {
  local name=$1 title=$2
  shift 2
  local home=$tmp/home-$name data
  data=$home/.local/share/vantor
  rm -rf "$home" "$tmp/run-$name"
  mkdir -p "$data" "$tmp/run-$name"
  chmod 0700 "$tmp/run-$name"
  # An account exists, so the login dialog (not the first-run dialog) opens.
  printf '<UserInfo>\n<item>guest</item>\n<item>guest</item>\n<item>admin</item>\n<item>admin</item>\n<item>0</item>\n<item>0</item>\n<item>1</item>\n</UserInfo>' >"$data/user.xml"
  chmod 0600 "$data/user.xml"
  local prep=${PREP:-}
  [ -n "$prep" ] && eval "$prep"
  touch "$tmp/stamp"
  sleep 0.01
  local launch=(env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" XDG_RUNTIME_DIR="$tmp/run-$name"
                VANTOR_BROADCAST_ADDR=127.255.255.255 QT_QPA_PLATFORM=xcb "$@")
  if [ "$readonly_mode" = "read-only mount (unshare -m)" ]; then
    unshare -m --propagation private sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" &&
      ! touch "$1/usr/bin/probe" 2>/dev/null && shift && exec "$@"' _ "$tree" \
      "${launch[@]}" "$tree/usr/bin/vantor" >"$tmp/client-$name.log" 2>&1 &
  else
    "${launch[@]}" "$tree/usr/bin/vantor" >"$tmp/client-$name.log" 2>&1 &
  fi
  client_pid=$!
  local win="" _
  for _ in $(seq 1 200); do
    win=$(find_window "$title")
    [ -n "$win" ] && break
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$win" ]; then
    echo "  no window \"$title\"; windows:"
    DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -E '^\s+0x[0-9a-f]+ "' | head -10
    tail -5 "$tmp/client-$name.log"
    kill "$client_pid" 2>/dev/null; wait "$client_pid" 2>/dev/null; client_pid=""
    return 1
  fi
  if [ "$name" = de ]; then
    DISPLAY=$display xwd -root -silent -out "$tmp/screen.xwd" 2>/dev/null &&
      ffmpeg -loglevel error -y -i "$tmp/screen.xwd" "$build/package-login-screen.png" 2>/dev/null
  fi
  # Cancel the login: the client writes its device list back and ends.
  DISPLAY=$display xdotool windowfocus --sync "$win" key Escape 2>/dev/null
  local ended=0
  for _ in $(seq 1 100); do
    kill -0 "$client_pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  if [ "$ended" = 0 ]; then
    echo "  the client did not end after Escape"
    kill "$client_pid" 2>/dev/null
  fi
  wait "$client_pid" 2>/dev/null
  client_pid=""
  # Every file written during the run lies in the data folder.
  local stray
  stray=$(find "$tmp" -newer "$tmp/stamp" -type f ! -path "$data/*" ! -path "$tmp/run-$name/*" \
            ! -name 'client-*.log' ! -name 'xvfb.log' ! -name 'screen.xwd' 2>/dev/null)
  [ -z "$stray" ] || { echo "  written outside the data folder: $stray"; return 1; }
  [ "$ended" = 1 ] && [ -f "$data/camera.xml" ] ||
    { echo "  no device list written back in $data"; return 1; }
}

# Language at the first run: locale, settings' choice, setup.lg.
check "installed run, LANG=de_DE: German login dialog, files only in the data folder" \
  run_client de "Vantor Sicherheits-Client" LANG=de_DE.UTF-8
check "installed run, LC_MESSAGES=fr_FR over LANG=cs_CZ: French" \
  run_client fr "Client de sécurité Vantor" LANG=cs_CZ.UTF-8 LC_MESSAGES=fr_FR.UTF-8
check "installed run, LANG=C: English" \
  run_client c "Vantor Security Client" LANG=C
PREP='printf "<?xml version=\"1.0\"?>\n<SystemSet><Language>6</Language><Flag>1</Flag></SystemSet>\n" >"$data/sysconfig.xml"' \
  check "installed run, saved choice Czech under LANG=de_DE: Czech" \
  run_client saved "Bezpečnostní klient Vantor" LANG=de_DE.UTF-8
PREP='printf "[Language]\n7\n" >"$data/setup.lg"' \
  check "installed run, setup.lg 7 under LANG=de_DE: Spanish" \
  run_client setup "Cliente de seguridad Vantor" LANG=de_DE.UTF-8

(cd "$tree" && find . -printf '%p %s %T@\n' | sort) >"$tmp/tree-after"
check "installed tree unchanged" cmp -s "$tmp/tree-before" "$tmp/tree-after"
finish
