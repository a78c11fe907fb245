#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Idempotent: does
# nothing when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # the format check (InsertBraces needs clang-format 15 or later)
  clang-format-16
  libssl-dev openssl
  # device passwords and the remembered login in the desktop's Secret Service; the tests run
  # one (gnome-keyring) and check what landed (secret-tool)
  libsecret-1-dev gnome-keyring libsecret-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libx11-dev libxext-dev libxv-dev libfreetype-dev libsdl2-dev
  libpugixml-dev qt6-base-dev
  # video panes on Wayland: the protocol library and files, Qt's private platform interface,
  # and the GUI test's compositor (weston with Xwayland) and Qt's wayland plugin
  libwayland-dev wayland-protocols qt6-base-private-dev weston xwayland qt6-wayland
  # GNOME's compositor, nested on Xvfb for the test of video panes on it
  mutter
  kwin-wayland  # KDE's compositor, headless at scale 1.5 for the test of fractional-scale panes
  fonts-dejavu-core fonts-wqy-microhei fontconfig
  xvfb xauth x11-apps x11-utils iproute2 python3
  # GUI tests: the accessibility bus, its Python bindings, a session bus, pointer gestures
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi dbus xdotool
  # GUI tests: stand-in notification server and tray watcher on the session bus
  python3-dbus
  # GUI tests' screenshots with every top-level window laid over the root (scripts/screen_grab.sh)
  imagemagick
  # packaging: build and check the .deb
  dpkg-dev lintian desktop-file-utils appstream
  # P2P across NAT: broker, TURN server, ICE, the namespace lab
  mosquitto mosquitto-clients libmosquitto-dev mosquitto-dev coturn libnice-dev nftables
  # the simulator's ONVIF cameras: RTSP from gst-rtsp-server (appsrc, h264parse, rtph264pay)
  libgstrtspserver-1.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
