#!/bin/bash
# The 32-bit build tested under the 32-bit Wine; runs inside the root
# filesystem of scripts/wine32-root.sh (scripts/test-win32.sh starts it):
#
#   wine32-inside.sh suite [CTEST ARGUMENTS]
#       the test suite of build/win32-tests, with its own test prefix
#       (build/wineprefix32-test) and its own rewritable test disc
#       (build/testdrives-win32, seen here as build/testdrives), so that it
#       can run beside the 64-bit suite
#   wine32-inside.sh main-job
#       Korvane's main job as the headless demo runs it (window, Read,
#       Preview, DivX, the stop question, the result box), with the
#       programs taken out of the 32-bit zip in dist/; the screenshots and
#       the converted file go to build/demo-win32/<date>_<time>/
#
# KORVANE_WINE_BITS=64 with KORVANE_SUITE_BUILD=build/win64 runs the same
# with the 64-bit Wine of the root filesystem (a check of this machinery on
# a machine whose kernel runs no 32-bit code).
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
export KORVANE_WINE_BITS="${KORVANE_WINE_BITS:-32}"
suite_build="$KORVANE_ROOT/${KORVANE_SUITE_BUILD:-build/win32-tests}"
what="${1:-}"
shift || true

case "$what" in
suite)
    # The test disc in G: is rewritten by the tests: this suite's copy
    # stands where the tests look for it.
    mkdir -p "$KORVANE_ROOT/build/testdrives" "$KORVANE_ROOT/build/testdrives-win$KORVANE_WINE_BITS"
    mount --bind "$KORVANE_ROOT/build/testdrives-win$KORVANE_WINE_BITS" "$KORVANE_ROOT/build/testdrives"
    source scripts/test-env.sh
    start_test_env "$KORVANE_ROOT/build/wineprefix$KORVANE_WINE_BITS-test"
    step "running the tests of ${suite_build#$KORVANE_ROOT/} under the $KORVANE_WINE_BITS-bit Wine"
    status=0
    ctest --test-dir "$suite_build" --output-on-failure "$@" || status=$?
    stop_test_env
    exit $status
    ;;
main-job)
    version="$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
    zip_file="$KORVANE_ROOT/dist/korvane-$version-win32.zip"
    unpacked="$KORVANE_ROOT/build/win32-package-run"
    step "unpacking ${zip_file#$KORVANE_ROOT/} into ${unpacked#$KORVANE_ROOT/}"
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    unzip -q "$zip_file" -d "$unpacked"
    bin="$unpacked/korvane-$version"
    # The check of this machinery with the 64-bit Wine takes that build's programs.
    [[ $KORVANE_WINE_BITS == 64 ]] && bin="$suite_build/bin"

    export WINEPREFIX_OVERRIDE="$KORVANE_ROOT/build/wineprefix$KORVANE_WINE_BITS-demo"
    source scripts/wine-env.sh
    source scripts/xvfb.sh
    source scripts/demo-job.sh
    run="$KORVANE_ROOT/build/demo-win$KORVANE_WINE_BITS/$(date +%Y-%m-%d_%H%M%S)"
    mkdir -p "$run"
    start_xvfb 71 1280x1024
    step "making the Wine prefix (${WINEPREFIX#$KORVANE_ROOT/}) with the demo disc in D:"
    # The disc is in place before the Wine server starts, which reads its
    # label once.
    run_logged "$run/wine.log" scripts/wine-prefix.sh --dpi 120 --desktop 1280x1024 \
        --drive "d:=$KORVANE_ROOT/build/demo-disc:cdrom"
    start_wine_server >>"$run/wine.log" 2>&1 </dev/null
    demo_job "$bin" "$suite_build/testtools/demodriver.exe" "$run" 0 "DivX (.avi)" "$KORVANE_ROOT/build/demo-disc"
    ;;
*)
    echo "usage: scripts/wine32-inside.sh suite [CTEST ARGUMENTS] | main-job" >&2
    exit 2
    ;;
esac
