#!/bin/sh
# Starts a keyring daemon for a private session bus (run inside dbus-run-session), with its
# keyring in a folder of its own that is thrown away with the session. The password is random and
# known to nobody: the keyring is created unlocked as the default collection, so the app's first
# write needs no "choose a password" prompt.
# It returns once the keyring answers on the bus with its unlocked default collection: a program
# asking earlier would make the bus start a second keyring, without the unlocked default
# collection, which prompts (scripts/no-prompter.sh makes that start fail instead).
# The folder must not be $XDG_RUNTIME_DIR/keyring: that is the daemon's own control folder.
# Usage: scripts/private-keyring.sh FOLDER
set -eu
dir=$1
mkdir -p "$dir"
head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' \
  | XDG_DATA_HOME="$dir" gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
pid=$!
ask() {
  dbus-send --session --print-reply "$@" 2>/dev/null
}
# Ready once the name belongs to this daemon (not to one the bus started on demand) ...
i=0
until ask --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | grep -qx " *uint32 $pid"; do
  i=$((i + 1))
  if [ "$i" -ge 300 ]; then
    echo "private-keyring.sh: the keyring did not come up on the session bus, or another one holds its name" >&2
    exit 1
  fi
  sleep 0.1
done
# ... and its default collection is there and unlocked: a write then needs no password.
default=$(ask --dest=org.freedesktop.secrets /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias \
  string:default | sed -n 's/^ *object path "\(.*\)"$/\1/p')
if [ -z "$default" ] || [ "$default" = / ] \
   || ! ask --dest=org.freedesktop.secrets "$default" org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked | grep -q "boolean false"; then
  echo "private-keyring.sh: the keyring has no unlocked default collection" >&2
  exit 1
fi
