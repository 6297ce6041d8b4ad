#!/usr/bin/env bash
# Installs what building and testing need on a Debian bookworm machine (as
# root): the MinGW-w64 cross compilers, Wine with Xvfb and Mesa, the tools of
# the dependency build, and Debian's source lines for apt-get source. Does
# nothing when all of it is there.
set -euo pipefail

PACKAGES=(
  # cross compilers and build tools
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 mingw-w64-tools
  cmake ninja-build make dpkg-dev g++ gcc-multilib g++-multilib qemu-user
  # dependencies: native schema compiler, header-only libraries, host-side tools
  protobuf-compiler libprotobuf-dev libboost-dev nlohmann-json3-dev googletest
  libsquish-dev libfreetype-dev fonts-dejavu-core libpng-dev
  # host side of the sound content and the paced audio sink of the tests
  libvorbis-dev libogg-dev libmp3lame-dev libasound2-dev
  # running and looking: Wine, a virtual display with Mesa, GStreamer for DirectShow
  wine64 libwine xvfb xauth x11-apps x11-utils libgl1-mesa-dri libglx-mesa0 libgl1
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good imagemagick sox
  # the mail sink and HTTPS server of the report tests, and their certificates
  python3 openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

add_source_lines() {
  local changed=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    if grep -q '^Types: deb$' "$f"; then sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"; changed=1; fi
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list \
     && ! grep -q '^deb-src ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >>/etc/apt/sources.list
    changed=1
  fi
  return $((1 - changed))
}

need_update=0
add_source_lines && need_update=1
apt-cache showsrc libogg 2>/dev/null | grep -q '^Version:' || need_update=1
[ ${#missing[@]} -gt 0 ] && need_update=1

if [ $need_update = 1 ]; then
  [ "$(id -u)" = 0 ] || { echo "setup.sh: packages or source lines are missing; run as root" >&2; exit 1; }
  echo "setup: apt-get update"
  apt-get update -q >/dev/null
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: packages ready"
