#!/usr/bin/env bash
# Installs every package the build, the tests and the app need, by Debian package name.
# Quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools libgl-dev libvulkan-dev
  qt6-httpserver-dev qt6-websockets-dev qt6-webengine-dev qt6-svg-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libical-dev libxcb1-dev libx11-dev
  libbenchmark-dev
  # run-time pieces for the app and the tests
  qt6-qpa-plugins qt6-image-formats-plugins xvfb xauth dbus dbus-x11
  gnome-keyring libsecret-1-0 libsecret-tools khal fonts-dejavu-core xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
