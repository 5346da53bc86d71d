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
# A program that fails without a word is named, with how many Wine servers
# run on the machine, so that a failed start can be told from the program's.
if [[ $rc -ne 0 && ! -s "$log" ]]; then
    echo "wine-run: $1 ended with exit code $rc and printed nothing" \
        "(Wine servers running: $(pgrep -c wineserver || true))"
fi
exit $rc
