#!/bin/bash
# Screenshots of Korvane's window at 96, 120 and 144 DPI, to see that the
# layout keeps its proportions. Expects the 64-bit build and the demo disc.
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
    sleep 4
    import -window root "$work/dpi-$dpi.png"
    convert "$work/dpi-$dpi.png" -trim +repage "$out/window-$dpi-dpi.png" 2>/dev/null ||
        cp "$work/dpi-$dpi.png" "$out/window-$dpi-dpi.png"
    "$WINESERVER" -k 2>/dev/null || true
    sleep 1
    echo "${out#$KORVANE_ROOT/}/window-$dpi-dpi.png"
done
