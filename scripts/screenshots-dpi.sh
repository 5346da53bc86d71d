#!/bin/bash
# Screenshots of Korvane's window at 96, 120 and 144 DPI, to see that the
# layout keeps its proportions, and at 96 and 144 DPI with the captions
# disc of scripts/make-discs.sh read (window-choices-*-dpi.png: the lists
# of a title's choices filled). Expects the 64-bit build, the demo disc
# and the captions disc.
#   scripts/screenshots-dpi.sh          into build/screenshots-dpi/
#   scripts/screenshots-dpi.sh --docs   refreshes docs/window-*-dpi.png
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
out="$KORVANE_ROOT/build/screenshots-dpi"
case "${1:-}" in
"") ;;
--docs) out="$KORVANE_ROOT/docs" ;;
*) echo "usage: scripts/screenshots-dpi.sh [--docs]" >&2; exit 2 ;;
esac
export WINEPREFIX_OVERRIDE="$KORVANE_ROOT/build/wineprefix-dpi"
source scripts/wine-env.sh
source scripts/xvfb.sh
start_xvfb 61
log="$KORVANE_LOGS/wine-dpi.log"
: >"$log"
work="$(mktemp -d)"
KORVANE_CLEANUP="$work"
mkdir -p "$out"
for dpi in 96 120 144; do
    run_logged "$log" scripts/wine-prefix.sh --dpi "$dpi" --drive "d:=$KORVANE_ROOT/build/demo-disc:cdrom"
    "$WINE" build/win64/bin/korvane.exe >>"$log" 2>&1 </dev/null &
    # Until the window is there (Wine starts slowly on a busy machine), and
    # a few seconds for the drive list.
    for _ in $(seq 60); do xdotool search --name '^Korvane$' >/dev/null 2>&1 && break; sleep 1; done
    sleep 4
    import -window root "$work/dpi-$dpi.png"
    convert "$work/dpi-$dpi.png" -trim +repage "$out/window-$dpi-dpi.png" 2>/dev/null ||
        cp "$work/dpi-$dpi.png" "$out/window-$dpi-dpi.png"
    "$WINESERVER" -k 2>/dev/null || true
    sleep 1
    echo "${out#$KORVANE_ROOT/}/window-$dpi-dpi.png"
done
for dpi in 96 144; do
    run_logged "$log" scripts/wine-prefix.sh --dpi "$dpi" --drive "d:=$KORVANE_ROOT/build/discs/captions:cdrom"
    "$WINE" build/win64/bin/korvane.exe >>"$log" 2>&1 </dev/null &
    for _ in $(seq 60); do xdotool search --name '^Korvane$' >/dev/null 2>&1 && break; sleep 1; done
    sleep 3
    # "Read": the button's middle, (429, 157) of the client area at 120 DPI,
    # below Wine's caption bar (22 pixels at 96 DPI).
    xdotool mousemove $((3 + 429 * dpi / 120)) $((22 * dpi / 96 + 157 * dpi / 120)) click 1
    sleep 6
    import -window root "$work/choices-$dpi.png"
    convert "$work/choices-$dpi.png" -trim +repage "$out/window-choices-$dpi-dpi.png" 2>/dev/null ||
        cp "$work/choices-$dpi.png" "$out/window-choices-$dpi-dpi.png"
    "$WINESERVER" -k 2>/dev/null || true
    sleep 1
    echo "${out#$KORVANE_ROOT/}/window-choices-$dpi-dpi.png"
done
