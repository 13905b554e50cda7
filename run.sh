#!/usr/bin/env bash
# Installs what is missing, builds, starts the development backend on a free loopback port and
# runs Quorumdesk against it. The backend stops when the app exits.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target quorumdesk quorumdesk-devserver \
  quorumdesk-sample-calendars

LOG_DIR=$(mktemp -d)
# Without calendars of the user's there is nothing to sync: this run then shows a sample set, laid
# out in its own folder. The user's folder, when there is one, is used as it is.
SAMPLE_ROOT=$("$BUILD_DIR/tools/sample_calendars/quorumdesk-sample-calendars" "$LOG_DIR")
if [ -n "$SAMPLE_ROOT" ]; then
  export QUORUMDESK_CALENDAR_ROOT="$SAMPLE_ROOT"
  echo "No calendar folder found: this run shows sample calendars from $SAMPLE_ROOT."
fi
BACKEND_LOG="$LOG_DIR/devserver.log"
"$BUILD_DIR/devserver/quorumdesk-devserver" --port 0 >"$BACKEND_LOG" 2>&1 &
BACKEND_PID=$!
cleanup() {
  kill "$BACKEND_PID" 2>/dev/null || true
  wait "$BACKEND_PID" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# The backend prints "listening http://127.0.0.1:PORT" once it is up.
SERVER_URL=""
for _ in $(seq 1 100); do
  SERVER_URL=$(sed -n 's/^listening //p' "$BACKEND_LOG" | head -n 1)
  [ -n "$SERVER_URL" ] && break
  if ! kill -0 "$BACKEND_PID" 2>/dev/null; then
    echo "The development backend did not start:" >&2
    cat "$BACKEND_LOG" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$SERVER_URL" ]; then
  echo "The development backend did not report its address in time." >&2
  exit 1
fi
echo "Development backend: $SERVER_URL (requests are logged to $BACKEND_LOG)"

export QUORUMDESK_SERVER_URL="$SERVER_URL"
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}
# QtWebEngine refuses to run as root with its sandbox; the sign-in pages need it as root here. The
# flag, unlike QTWEBENGINE_DISABLE_SANDBOX, does not announce itself on the console.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS="$QTWEBENGINE_CHROMIUM_FLAGS --no-sandbox"
fi
# Qt wants a private runtime folder; a bare root shell has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$LOG_DIR/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

APP=("$BUILD_DIR/src/app/quorumdesk" "$@")
# Without a session bus there is no keyring either: start both for this run. The keyring lives in
# a folder of its own for this run only, so a sign-in is kept while the app runs.
WITH_SESSION=()
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  export QUORUMDESK_BUS_LOG="$LOG_DIR/session-bus.log"
  echo "No session bus found: starting a private one with its own keyring for this run (its messages go to $QUORUMDESK_BUS_LOG)."
  KEYRING_DIR="$LOG_DIR/keyring"
  WITH_SESSION=(dbus-run-session --dbus-daemon="$PWD/scripts/logged-dbus-daemon.sh"
                -- sh -c 'scripts/private-keyring.sh "$0" && exec "$@"' "$KEYRING_DIR")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Quorumdesk on a virtual display (Xvfb). Stop it with Ctrl+C."
  xvfb-run -a -s "-screen 0 1280x800x24" "${WITH_SESSION[@]}" "${APP[@]}"
else
  "${WITH_SESSION[@]}" "${APP[@]}"
fi
