#!/usr/bin/env bash
# Runs one command in a D-Bus session of its own, with its own test keyring
# and throw-away folders: suites that take Lirabel's names on the session bus
# run side by side this way. Usage: own-bus.sh COMMAND [ARGUMENTS...]
set -euo pipefail
if [ -z "${LIRABEL_OWN_BUS:-}" ]; then
  LIRABEL_OWN_BUS=1 exec dbus-run-session -- "${BASH_SOURCE[0]}" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/session-env.sh"
trap session_end EXIT
session_begin
status=0
"$@" || status=$?
exit $status
