# Shared by the benchmarks: a throw-away home with a private keyring, so that a run never touches
# the user's keyring or home folder. Source it from a script already under xvfb-run and
# dbus-run-session (the keyring answers on that private bus only); it sets WORK and PIDS (killed
# on exit) and removes WORK on exit.

WORK=$(mktemp -d)
PIDS=()
private_session_cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap private_session_cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache"
mkdir -p "$HOME"
scripts/private-keyring.sh "$WORK/keyring"
