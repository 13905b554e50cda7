#!/bin/sh
# Starts a keyring daemon for a private session bus (run inside dbus-run-session), with its
# keyring in a folder of its own that is thrown away with the session. The password is random and
# known to nobody: the keyring is created unlocked as the default collection, so the app's first
# write needs no "choose a password" prompt.
# Usage: scripts/private-keyring.sh FOLDER
set -eu
dir=$1
mkdir -p "$dir"
head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' \
  | XDG_DATA_HOME="$dir" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
