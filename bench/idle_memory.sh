#!/usr/bin/env bash
# Resident memory of the running program after it has been idle, against the development backend,
# on a virtual display with a private session bus and keyring:
#   signed-in  a stored session: the refresher waits for its next period (3000 s) without a helper
#   sheet      signed out: the web helper shows the sign-in sheet with the site's page
#   signed-in after sign-in
#              the sheet's form sent (xdotool): signed in, the helper gone
#   signed-out after cancel
#              signed out again, the sheet opened and left with Esc, the helper gone
# Each figure is VmRSS of the program after IDLE seconds (default 20), plus its child processes,
# with whether the web engine is in the program and how many web processes are left. The two
# "after" figures are printed beside the signed-in idle one with their difference.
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
rss_mb() { echo "$(($(awk '/^VmRSS/ {print $2}' "/proc/$1/status") / 1024))"; }
engine() { grep -q libQt6WebEngineCore "/proc/$1/maps" && echo "web engine loaded" || echo "web engine not loaded"; }
web_processes() { echo "$( (pgrep -f 'quorumdesk-web-helper|QtWebEngineProcess' || true) | wc -l) web processes"; }
# The sheet's window as the helper shows it.
sheet_window() { xdotool search --onlyvisible --name "Sign in to Quorumdesk" 2>/dev/null | tail -n 1 || true; }
# Raises the sheet and gives it the keys (no window manager here to activate it; the welcome tour
# opens at the first launch and may sit over it).
focus_sheet() {
  local window=""
  for _ in $(seq 1 300); do
    window=$(sheet_window)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || return 1
  xdotool windowraise "$window"
  xdotool windowfocus --sync "$window"
}

# Starts the program (its output into the file $1 of WORK) as APP.
launch() {
  "$BUILD_DIR/src/app/quorumdesk" >"$WORK/$1" 2>&1 &
  APP=$!
  PIDS+=($APP)
}
# Signed out: the sheet opens at launch on the panel (no tray host here).
launch_signed_out() {
  secret-tool clear user clerk_session_jwt server app.quorumdesk.Quorumdesk.auth
  launch "$1"
}
# After IDLE seconds: the program's memory (in MB into the variable $1) and the line labelled $2.
after_idle() {
  sleep "$IDLE"
  printf -v "$1" '%s' "$(rss_mb $APP)"
  local state
  state=$([ -n "$(sheet_window)" ] && echo "sheet still open" || echo "sheet closed")
  echo "$2  $(rss $APP), $(engine $APP), $(web_processes), $state"
}

idle_session_store_session
launch app1.log
after_idle IDLE_MB "signed-in"
kill "$APP"; wait "$APP" 2>/dev/null || true

launch_signed_out app2.log
after_idle SHEET_MB "sheet"
# Send the form: the page has put the caret in its e-mail field (a Tab would leave it for the
# button), so type the address and press Return.
focus_sheet || { echo "no sign-in sheet on screen" >&2; exit 1; }
xdotool type --delay 20 "ann@example.com"
xdotool key Return
after_idle SIGNED_IN_MB "signed-in after sign-in"
secret-tool lookup user clerk_session_jwt server app.quorumdesk.Quorumdesk.auth >/dev/null \
  && echo "  the session is stored" || echo "  no session stored: the sign-in did not finish"
kill "$APP"; wait "$APP" 2>/dev/null || true

# Signed out again: the sheet opens at launch and is left with Esc once its page has taken the keys.
launch_signed_out app3.log
focus_sheet || { echo "no sign-in sheet on screen" >&2; exit 1; }
sleep 5
xdotool key Escape
after_idle CANCELLED_MB "signed-out after cancel"

echo "signed-in idle ${IDLE_MB} MB; after sign-in ${SIGNED_IN_MB} MB ($((SIGNED_IN_MB - IDLE_MB)) MB); after cancel ${CANCELLED_MB} MB ($((CANCELLED_MB - IDLE_MB)) MB)"
