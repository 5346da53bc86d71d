#!/bin/bash
# Runs a Windows program of the 64-bit build under Wine (the tests' runner).
source "$(dirname "$0")/wine-env.sh"
exec "$WINE" "$@"
