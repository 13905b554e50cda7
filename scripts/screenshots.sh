#!/usr/bin/env bash
# Makes the screenshots in docs/screenshots/ from the real program: builds the screenshot program
# (tools/screenshots), then runs it on a virtual display with a private session bus and keyring,
# once with a light and once with a dark palette. The program starts the development backend
# itself, signs in through its sign-in page and drives every window and sheet into the state shown.
# Usage: scripts/screenshots.sh [OUTPUT_FOLDER]   (default: docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build}
OUT=$(realpath -m "${1:-docs/screenshots}")
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target quorumdesk-screenshots

# Everything the program keeps (settings, keyring, web profile, comment log) goes into a folder of
# this run, never into the user's own.
RUN_HOME=$(mktemp -d)
trap 'rm -rf "$RUN_HOME"' EXIT
export QUORUMDESK_WEB_DIR="$PWD/$BUILD_DIR/src/app"
# QtWebEngine refuses to run as root with its sandbox; there is no GPU on the virtual display.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}
export QT_QPA_PLATFORM=xcb

mkdir -p "$OUT"
# Shots the program no longer makes do not linger.
rm -f "$OUT"/*-light.png "$OUT"/*-dark.png
for palette in light dark; do
  home="$RUN_HOME/$palette"
  # LC_ALL: dates and times as an English desktop shows them, whatever this machine's locale.
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" LC_ALL=en_US.UTF-8 \
    xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- sh -c '
      scripts/private-keyring.sh "$HOME/keyring" || exit 1
      exec "$@"' \
      screenshots "$BUILD_DIR/tools/screenshots/quorumdesk-screenshots" "$OUT" "$palette"
done
echo "Screenshots written to $OUT"
