#!/bin/bash
# Screenshots of Korvane's window at 96, 120 and 144 DPI, into docs/, to see
# that the layout keeps its proportions. Expects the 64-bit build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
export WINEPREFIX_OVERRIDE="$root/build/wineprefix-dpi"
source scripts/wine-env.sh
source scripts/xvfb.sh
start_xvfb 61
mkdir -p docs
for dpi in 96 120 144; do
    scripts/wine-prefix.sh --dpi "$dpi" --drive "d:=$root/build/demo-disc:cdrom"
    "$WINE" build/win64/bin/korvane.exe >/dev/null 2>&1 &
    sleep 4
    import -window root "/tmp/korvane-dpi-$dpi.png"
    convert "/tmp/korvane-dpi-$dpi.png" -trim +repage "docs/window-$dpi-dpi.png" 2>/dev/null ||
        cp "/tmp/korvane-dpi-$dpi.png" "docs/window-$dpi-dpi.png"
    "$WINESERVER" -k 2>/dev/null || true
    sleep 1
    echo "docs/window-$dpi-dpi.png"
done
