#!/bin/bash
# The whole test suite, from a fresh Debian 12 machine (as root): installs
# what it needs, builds both builds, the 32-bit test build and the package,
# makes the fixtures and a Wine prefix with virtual drives, and runs every
# test under Wine (64-bit) on an Xvfb screen; then the same suite of the
# 32-bit build and Korvane's main job with the programs out of the 32-bit
# zip under a 32-bit Wine (scripts/test-win32.sh), beside the 64-bit suite
# on a machine of four cores or more (KORVANE_SIDE_BY_SIDE=1 or 0 decides
# otherwise). Arguments go to ctest (scripts/test.sh -R Package). Prints
# how long each part took.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
korvane_command test
command_started=$(date +%s)
korvane_setup
korvane_build win32 win64 win32-tests
step "making the package"
scripts/package.sh >/dev/null
step "making the test clips and the demo disc"
scripts/make-fixtures.sh
step "making the title discs"
scripts/make-discs.sh
export KORVANE_TEST_PREPARED=1
prepared_time=$(($(date +%s) - command_started))

side_by_side="${KORVANE_SIDE_BY_SIDE:-$([[ $(nproc) -ge 4 ]] && echo 1 || echo 0)}"
win32_log="$KORVANE_LOGS/test-win32.log"
win32_started=$(date +%s)
if [[ $side_by_side == 1 ]]; then
    step "running the 32-bit suite and main job beside the 64-bit suite (output: ${win32_log#$KORVANE_ROOT/})"
    (scripts/test-win32.sh prepare && scripts/test-win32.sh "$@") >"$win32_log" 2>&1 </dev/null &
else
    # The 32-bit Wine's root filesystem is made (once) meanwhile.
    scripts/test-win32.sh prepare >"$win32_log" 2>&1 </dev/null &
fi
win32_job=$!

source scripts/test-env.sh
suite_started=$(date +%s)
start_test_env "$KORVANE_ROOT/build/wineprefix-test"
step "running the tests"
status=0
ctest --test-dir build/win64 --output-on-failure "$@" || status=$?
stop_test_env
suite_time=$(($(date +%s) - suite_started))
step "the 64-bit suite took $suite_time s"

win32_status=0
wait "$win32_job" || win32_status=$?
cat "$win32_log"
if [[ $side_by_side == 0 ]]; then
    if [[ $win32_status -ne 0 ]]; then
        step "making the 32-bit Wine's root filesystem failed (exit code $win32_status)"
    else
        win32_started=$(date +%s)
        scripts/test-win32.sh "$@" || win32_status=$?
    fi
fi
[[ $win32_status -eq 0 ]] || status=1
step "times: set-up and builds $prepared_time s, 64-bit suite $suite_time s," \
    "32-bit part $(($(date +%s) - win32_started)) s, the whole command $(($(date +%s) - command_started)) s"
exit $status
