#!/bin/bash
# Runs a Windows program of the 64-bit build under Wine (the tests' runner).
# Its output goes through a file: Wine's own helper processes, started by
# the first program of a session, inherit its output handles and outlive
# it, and would keep the caller's pipe open.
source "$(dirname "$0")/usage.sh" "$@"
source "$(dirname "$0")/wine-env.sh"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$WINE" "$@" >"$log" 2>&1 </dev/null
rc=$?
cat "$log"
exit $rc
