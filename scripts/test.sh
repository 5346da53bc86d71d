#!/bin/bash
# The whole test suite, from a fresh Debian 12 machine (as root): installs
# what it needs, builds both builds, makes the fixtures and a Wine prefix
# with virtual drives, and runs every test under Wine on an Xvfb screen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
scripts/build-libdvdread.sh
scripts/build.sh
scripts/package.sh >/dev/null
scripts/make-fixtures.sh
scripts/make-discs.sh

export WINEPREFIX_OVERRIDE="$root/build/wineprefix-test"
source scripts/wine-env.sh

# A private X screen for the windows under test.
source scripts/xvfb.sh
start_xvfb 91

# Virtual drives: D: the demo disc, E: an empty CD drive, F: a hard disk,
# G: a disc the tests rewrite as they need.
drives="$root/build/testdrives"
mkdir -p "$drives/hd" "$drives/disc"
printf 'TESTDISC' > "$drives/disc/.windows-label"
printf '12345678' > "$drives/disc/.windows-serial"
scripts/wine-prefix.sh --dpi 120 \
    --drive "d:=$root/build/demo-disc:cdrom" \
    --drive "e:=$drives/no-disc:cdrom" \
    --drive "f:=$drives/hd:hd" \
    --drive "g:=$drives/disc:cdrom"

start_wine_server
ctest --test-dir build/win64 --output-on-failure "$@"
