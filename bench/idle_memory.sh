#!/usr/bin/env bash
# Resident memory of the running program after it has been idle, against the development backend,
# on a virtual display with a private session bus and keyring:
#   signed-in  a stored session: the refresher waits for its next period (3000 s) without a helper
#   sheet      signed out: the sign-in sheet shows the site's page (web engine loaded in-process)
#   after      the sheet's form sent (xdotool): signed in, the sheet and its pages gone
# Each figure is VmRSS of the program after IDLE seconds (default 20), plus its child processes.
#
# Usage: bench/idle_memory.sh [IDLE], with the build in $BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
IDLE=${1:-20}

if [ -z "${IDLE_MEMORY_INNER:-}" ]; then
  exec env IDLE_MEMORY_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$IDLE"
fi

. bench/support/idle_session.sh

# VmRSS of a process and of all its descendants, in MB.
rss() {
  local total=0 own
  own=$(awk '/^VmRSS/ {print $2}' "/proc/$1/status")
  for child in $(pgrep -P "$1"); do total=$((total + $(rss_kb_tree "$child"))); done
  echo "$((own / 1024)) MB ($(((own + total) / 1024)) MB with child processes)"
}
rss_kb_tree() {
  local sum
  sum=$(awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0)
  for child in $(pgrep -P "$1"); do sum=$((sum + $(rss_kb_tree "$child"))); done
  echo "$sum"
}
engine() { grep -q libQt6WebEngineCore "/proc/$1/maps" && echo "web engine loaded" || echo "web engine not loaded"; }

idle_session_store_session
"$BUILD_DIR/src/app/quorumdesk" >"$WORK/app1.log" 2>&1 &
APP=$!
PIDS+=($APP)
sleep "$IDLE"
echo "signed-in  $(rss $APP), $(engine $APP)"
kill "$APP"; wait "$APP" 2>/dev/null || true

# Signed out: the sheet opens at launch on the panel (no tray host here).
secret-tool clear user clerk_session_jwt server app.quorumdesk.Quorumdesk.auth
"$BUILD_DIR/src/app/quorumdesk" >"$WORK/app2.log" 2>&1 &
APP=$!
PIDS+=($APP)
sleep "$IDLE"
echo "sheet      $(rss $APP), $(engine $APP)"
# Send the form: the page has put the caret in its e-mail field (a Tab would leave it for the
# button), so type the address and press Return. The welcome tour opens at the first launch and may
# sit over the sheet: raise the sheet and give it the keys (no window manager here to activate it).
WINDOW=$(xdotool search --name "Sign in to Quorumdesk" | tail -n 1 || true)
if [ -n "$WINDOW" ]; then
  xdotool windowraise "$WINDOW"
  xdotool windowfocus --sync "$WINDOW"
  xdotool type --delay 20 "ann@example.com"
  xdotool key Return
  sleep "$IDLE"
  state=$(xdotool search --name "Sign in to Quorumdesk" >/dev/null && echo "sheet still open" || echo "sheet closed")
  echo "after      $(rss $APP), $(engine $APP), $state"
fi
