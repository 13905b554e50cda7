#!/bin/sh
# Run before dbus-run-session, with the XDG_RUNTIME_DIR the session bus will have: makes that bus
# unable to start a password prompter or a second keyring. Its first service folder
# ($XDG_RUNTIME_DIR/dbus-1/services, ahead of the system's) gets files for those names whose
# command says what was asked for and fails at once. A keyring call that needs a password then
# fails within a second, where the system's files would start gcr-prompter, whose window waits on
# the virtual display for an answer nobody gives, or an unconfigured keyring that asks for one.
# Only for a runtime folder of the session's own: the files outlive the session.
# Usage: scripts/no-prompter.sh RUNTIME_FOLDER
set -eu
services=$1/dbus-1/services
mkdir -p "$services"
refuse() {
  printf "[D-BUS Service]\nName=%s\nExec=/bin/sh -c 'echo no-prompter.sh: refused to start %s on this private bus: %s >&2; exit 1'\n" \
    "$1" "$1" "$2" >"$services/$1.service"
}
for name in org.gnome.keyring.SystemPrompter org.gnome.keyring.PrivatePrompter; do
  refuse "$name" "the keyring asked for a password"
done
for name in org.freedesktop.secrets org.gnome.keyring org.freedesktop.impl.portal.Secret; do
  refuse "$name" "a keyring was wanted before scripts/private-keyring.sh started one, or after it stopped"
done
