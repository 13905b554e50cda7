#!/bin/sh
# The private keyring that ./run.sh and ./test.sh start takes the first secret without asking for a
# password: with no prompter on the bus, a prompt would make the write fail.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
dbus-run-session -- sh -c '
  "$0/scripts/private-keyring.sh" "$1/keyring"
  printf secret | timeout 10 secret-tool store --label first service quorumdesk-test account first
  test "$(timeout 10 secret-tool lookup service quorumdesk-test account first)" = secret
' "$root" "$work" 2>/dev/null
