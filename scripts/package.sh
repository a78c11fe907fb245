#!/usr/bin/env bash
# Builds the Debian package build/vantor_<version>_<arch>.deb from the build in build/
# (configured and built here when needed) and prints its path on the last line.
# Build type: RelWithDebInfo (optimised, -O2 -g; the installed files are stripped), the one the
# test command builds and checks; VANTOR_BUILD_TYPE=Release gives -O3. A build folder that
# exists keeps the type it was configured with, which is printed.
# Options via environment: VANTOR_BUILD_DIR (default build), VANTOR_BUILD_TYPE (default
# RelWithDebInfo, for a folder configured here), VANTOR_SKIP_BUILD=1 (package what is built).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh >&2

build=${VANTOR_BUILD_DIR:-$root/build}
if [ "${VANTOR_SKIP_BUILD:-0}" != 1 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
      launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VANTOR_BUILD_TYPE:-RelWithDebInfo}" \
      "${launcher[@]}" >&2
  fi
  cmake --build "$build" -j "$(nproc)" >&2
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "package: build type $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt") in $build" >&2
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; exit 1; }

stage=$build/deb-root
work=$build/deb-work
rm -rf "$stage" "$work"
mkdir -p "$stage/DEBIAN" "$work/debian"
DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >&2

# Debian wants manual pages and changelogs compressed reproducibly.
gzip -9n "$stage"/usr/share/man/man1/*.1
doc=$stage/usr/share/doc/vantor
# A native package: the changelog is changelog.gz.
sed "s/@VERSION@/$version/" packaging/changelog >"$doc/changelog"
gzip -9n "$doc/changelog"

find "$stage" -type d -exec chmod 0755 {} +
find "$stage/usr" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/bin/*

# Dependencies from the libraries the programs and our libraries link against; our own
# libraries are part of this package.
printf 'Source: vantor\n\nPackage: vantor\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -S"$stage" -l"$stage/usr/lib/vantor" \
            "$stage"/usr/bin/* "$stage"/usr/lib/vantor/*.so 2>"$work/shlibdeps.log" |
          sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; exit 1; }
[ -n "$depends" ] || { echo "package: no dependencies computed" >&2; cat "$work/shlibdeps.log" >&2; exit 1; }

size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: vantor
Version: $version
Architecture: $arch
Maintainer: Vantor developers <dev@vantor.invalid>
Installed-Size: $size
Depends: $depends
Recommends: gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad
Section: video
Priority: optional
Description: desktop client for home and small-business security devices
 Vantor shows and manages IP cameras with and without pan/tilt, alarm cameras,
 door-bells, smart switches and NAS/WVR recorders with their wireless alarm
 accessories: live video in split layouts, local recording, playback of the
 recordings on the devices, alarm photos and messages, device settings.
 .
 The package also holds vantor-cli, a command-line client for scripts, and
 devsim, a simulator of such devices on loopback for trying the client
 without hardware.
CONTROL
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

deb=$build/vantor_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >&2
echo "$deb"
