#!/bin/sh
# The private session that ./test.sh sets up (scripts/no-prompter.sh, then scripts/private-keyring.sh
# on a fresh bus): the keyring takes the first secret without asking for a password, and whatever
# would need one fails at once instead of waiting for an answer nobody gives.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
"$root/scripts/no-prompter.sh" "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c 'set -e
  fails_at_once() {
    timeout 10 "$@" && return 1
    [ $? -ne 124 ] || { echo "waited for an answer: $*" >&2; return 1; }
  }
  # Asked for before the keyring is up: refused, and no keyring of the bus'"'"'s own takes the name
  # (private-keyring.sh fails if one did).
  fails_at_once secret-tool lookup service quorumdesk-test account early
  "$0/scripts/private-keyring.sh" "$1/keyring"
  printf secret | timeout 10 secret-tool store --label first service quorumdesk-test account first
  test "$(timeout 10 secret-tool lookup service quorumdesk-test account first)" = secret
  # A locked keyring asks for its password to take a secret: refused at once.
  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/aliases/default >/dev/null
  printf secret | fails_at_once secret-tool store --label second service quorumdesk-test account second
' "$root" "$work" 2>/dev/null
