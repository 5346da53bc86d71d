#!/bin/bash
# Korvane's main job on a demo disc, from a fresh Debian 12 machine (as root).
# Installs what it needs, builds, makes a Wine prefix in the build tree with
# the demo disc in a virtual DVD drive (D:), then:
#  - with a display (DISPLAY set and reachable): opens Korvane there;
#  - without one: runs the whole job headless under Xvfb, working the window
#    as a user would, and prints where the screenshots and the converted
#    file are.
#   scripts/run-demo.sh [format 0-8]      (headless; default 0, DivX)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
format="${1:-0}"

scripts/setup.sh
scripts/build.sh
scripts/make-fixtures.sh

export WINEPREFIX_OVERRIDE="$root/build/wineprefix"
source scripts/wine-env.sh
bin="$root/build/win64/bin"

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    scripts/wine-prefix.sh --dpi 96 --drive "d:=$root/build/demo-disc:cdrom"
    echo "Korvane is starting on $DISPLAY with the demo disc in drive D:."
    exec "$WINE" "$bin/korvane.exe"
fi

source scripts/xvfb.sh
start_xvfb 71 1024x768

scripts/wine-prefix.sh --dpi 120 --desktop 1024x768 --drive "d:=$root/build/demo-disc:cdrom"
start_wine_server

# The output folder is the user's "Videos" folder on drive C:, a link to
# build/demo-output.
out="$root/build/demo-output"
shots="$root/build/demo-shots"
rm -rf "$out" "$shots"
mkdir -p "$out" "$shots"
ln -sfn "$out" "$WINEPREFIX/drive_c/Videos"

"$WINE" "$root/build/win64/testtools/demodriver.exe" "$(winpath "$bin/korvane.exe")" \
    'C:\Videos' "$(winpath "$shots")" "$format"

for bmp in "$shots"/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
echo
echo "Screenshots:"
ls -1 "$shots"/*.png | sed 's/^/  /'
echo "Converted file:"
ls -1 "$out"/* | sed 's/^/  /'
