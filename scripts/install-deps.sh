#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-svg-dev qt6-image-formats-plugins libqt6svg6
  zlib1g-dev libdeflate-dev liblz4-dev libgif-dev
  libemf2svg-dev libemf2svg1 libwmf-dev libwmf-0.2-7 fonts-urw-base35
  libxcb1-dev libxcb-shm0-dev libxcb-xtest0-dev libxcb-keysyms1-dev libx11-dev libx11-xcb-dev
  libcanberra-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libfuzzer-14-dev python3
  xvfb openbox xfwm4 dbus-daemon xterm xdotool xclip x11-utils x11-xserver-utils x11-apps xcompmgr imagemagick
  libwayland-dev wayland-protocols libxkbcommon-dev sway swaybg xwayland foot grim
  gnome-shell xdg-desktop-portal xdg-desktop-portal-gnome libglib2.0-bin
  poppler-utils
  fonts-wqy-microhei qt6-translations-l10n
  g++-mingw-w64-x86-64-posix wine wine64 googletest
  dpkg-dev patch xz-utils bzip2 nsis
  lintian desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
