#!/bin/sh
# The session bus daemon for a private session (dbus-run-session --dbus-daemon=this script), with
# its own messages and those of the services it starts on demand written to $QUORUMDESK_BUS_LOG
# instead of the console. It hands its address to dbus-run-session on a descriptor of its own, so
# nothing is lost.
exec dbus-daemon "$@" >>"${QUORUMDESK_BUS_LOG:-/dev/null}" 2>&1
