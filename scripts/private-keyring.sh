#!/bin/sh
# Starts a keyring daemon for a private session bus (run inside dbus-run-session), with its
# keyring in a folder of its own that is thrown away with the session. The password is random and
# known to nobody: the keyring is created unlocked as the default collection, so the app's first
# write needs no "choose a password" prompt.
# It returns once the keyring answers on the bus: a program asking earlier would make the bus start
# a second keyring, without the unlocked default collection, which prompts.
# The folder must not be $XDG_RUNTIME_DIR/keyring: that is the daemon's own control folder.
# Usage: scripts/private-keyring.sh FOLDER
set -eu
dir=$1
mkdir -p "$dir"
head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' \
  | XDG_DATA_HOME="$dir" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
i=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
  i=$((i + 1))
  if [ "$i" -ge 100 ]; then
    echo "private-keyring.sh: the keyring did not come up on the session bus" >&2
    exit 1
  fi
  sleep 0.1
done
