#!/bin/bash
# The whole test suite, from a fresh Debian 12 machine (as root): installs
# what it needs, builds both builds and the package, makes the fixtures and
# a Wine prefix with virtual drives, and runs every test under Wine on an
# Xvfb screen. Arguments go to ctest (scripts/test.sh -R Package).
set -euo pipefail
source "$(dirname "$0")/common.sh"
korvane_command test
korvane_setup
korvane_build win32 win64
step "making the package"
scripts/package.sh >/dev/null
step "making the test clips and the demo disc"
scripts/make-fixtures.sh
step "making the title discs"
scripts/make-discs.sh

export WINEPREFIX_OVERRIDE="$KORVANE_ROOT/build/wineprefix-test"
source scripts/wine-env.sh

# A private X screen for the windows under test.
source scripts/xvfb.sh
start_xvfb 91

# Virtual drives: D: the demo disc, E: an empty CD drive, F: a hard disk,
# G: a disc the tests rewrite as they need.
step "making the Wine prefix"
drives="$KORVANE_ROOT/build/testdrives"
mkdir -p "$drives/hd" "$drives/disc"
printf 'TESTDISC' > "$drives/disc/.windows-label"
printf '12345678' > "$drives/disc/.windows-serial"
scripts/wine-prefix.sh --dpi 120 \
    --drive "d:=$KORVANE_ROOT/build/demo-disc:cdrom" \
    --drive "e:=$drives/no-disc:cdrom" \
    --drive "f:=$drives/hd:hd" \
    --drive "g:=$drives/disc:cdrom"

# A read-only folder for the output tests, where the machine lets us mount
# one (the tests skip that case otherwise).
readonly_folder=$(mktemp -d /tmp/korvane-readonly.XXXXXX)
if mount -t tmpfs -o ro,size=1g korvane-readonly "$readonly_folder" 2>/dev/null; then
    export KORVANE_READONLY_FOLDER="$readonly_folder"
fi

start_wine_server
step "running the tests"
status=0
ctest --test-dir build/win64 --output-on-failure "$@" || status=$?
umount "$readonly_folder" 2>/dev/null || true
rmdir "$readonly_folder"
exit $status
