# Shared by the idle benchmarks: the private session (private_session.sh), the development backend
# and a stored session it issued. Source it from a script already under xvfb-run and
# dbus-run-session; it sets WORK, PIDS (killed on exit) and SERVER_URL.

. bench/support/private_session.sh
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}

"$BUILD_DIR/devserver/quorumdesk-devserver" --port 0 >"$WORK/devserver.log" 2>&1 &
PIDS+=($!)
SERVER_URL=""
for _ in $(seq 1 100); do
  SERVER_URL=$(sed -n 's/^listening //p' "$WORK/devserver.log" | head -n 1)
  [ -n "$SERVER_URL" ] && break
  sleep 0.1
done
export QUORUMDESK_SERVER_URL="$SERVER_URL"

# Signed in: a session the backend issued, stored where the program keeps it.
idle_session_store_session() {
  local token
  token=$(curl -s --data-urlencode "email=ann@example.com" --data-urlencode "callback=quorumdesk://auth" "$SERVER_URL/sign-in" \
    | sed -n 's/.*jwt=\([^&"]*\).*/\1/p' | head -n 1 | python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.stdin.read().strip()))')
  printf '%s' "$token" | secret-tool store --label="Quorumdesk session" user clerk_session_jwt server app.quorumdesk.Quorumdesk.auth type plaintext
}
