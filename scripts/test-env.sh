# Sourced by the scripts that run the test suite (test.sh for the 64-bit
# build, wine32-inside.sh for the 32-bit one): the set-up it runs in.
#
#   start_test_env PREFIX   a private Xvfb screen, the Wine prefix PREFIX with
#                           the virtual drives below, a read-only folder for
#                           the output tests where the machine lets us mount
#                           one (the tests skip that case otherwise), and the
#                           Wine server
#   stop_test_env           unmounts the read-only folder
#
# Virtual drives: D: the demo disc, E: an empty CD drive, F: a hard disk,
# G: a disc the tests rewrite as they need (build/testdrives).
# Needs common.sh; reads KORVANE_WINE_BITS as wine-env.sh does.
[[ "${BASH_SOURCE[0]}" != "$0" ]] || source "$(dirname "$0")/usage.sh" "$@"
start_test_env() {
    export WINEPREFIX_OVERRIDE="$1"
    source "$KORVANE_ROOT/scripts/wine-env.sh"
    source "$KORVANE_ROOT/scripts/xvfb.sh"
    start_xvfb 91

    step "making the Wine prefix (${WINEPREFIX#$KORVANE_ROOT/})"
    local drives="$KORVANE_ROOT/build/testdrives"
    mkdir -p "$drives/hd" "$drives/disc"
    printf 'TESTDISC' > "$drives/disc/.windows-label"
    printf '12345678' > "$drives/disc/.windows-serial"
    "$KORVANE_ROOT/scripts/wine-prefix.sh" --dpi 120 \
        --drive "d:=$KORVANE_ROOT/build/demo-disc:cdrom" \
        --drive "e:=$drives/no-disc:cdrom" \
        --drive "f:=$drives/hd:hd" \
        --drive "g:=$drives/disc:cdrom"

    KORVANE_READONLY_MOUNT=$(mktemp -d /tmp/korvane-readonly.XXXXXX)
    if mount -t tmpfs -o ro,size=1g korvane-readonly "$KORVANE_READONLY_MOUNT" 2>/dev/null; then
        export KORVANE_READONLY_FOLDER="$KORVANE_READONLY_MOUNT"
    fi
    start_wine_server
}

stop_test_env() {
    umount "$KORVANE_READONLY_MOUNT" 2>/dev/null || true
    rmdir "$KORVANE_READONLY_MOUNT" 2>/dev/null || true
}
