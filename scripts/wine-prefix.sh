#!/bin/bash
# Makes (or updates) the Wine prefix in the build tree: its screen density
# and its virtual drives. Each drive is a folder mapped to a letter, with
# the registry telling Wine its type; a CD drive's folder holds the disc's
# volume label and serial number in .windows-label and .windows-serial.
#
#   wine-prefix.sh [--dpi N] [--desktop WxH] [--drive LETTER=FOLDER:TYPE ...]
#   TYPE is cdrom or hd; a FOLDER that does not exist is an empty drive.
# Needs DISPLAY (Xvfb is fine). Uses $WINEPREFIX from wine-env.sh.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"

dpi=120
desktop=1280x1024
drives=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    --desktop) desktop="$2"; shift 2 ;;
    --drive) drives+=("$2"); shift 2 ;;
    *) echo "wine-prefix.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w
fi

reg="$WINEPREFIX/korvane-settings.reg"
{
    printf 'REGEDIT4\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts]\n"LogPixels"=dword:%08x\n\n' "$dpi"
    printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]\n'
    printf '"LogPixels"=dword:%08x\n\n' "$dpi"
    printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n\n' "$dpi"
    # One virtual desktop as large as the screen: Wine draws the window
    # frames itself and needs no window manager.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"="Default"\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"Default"="%s"\n\n' "$desktop"
    # No crash dialogs.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n\n'
    # Exactly the drives asked for.
    printf '[-HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n'
    for d in "${drives[@]}"; do
        letter="${d%%=*}"
        type="${d##*:}"
        printf '"%s"="%s"\n' "$letter" "$type"
    done
    # The folders behind the letters, so that a change of them is seen too.
    for d in "${drives[@]}"; do printf '; %s\n' "$d"; done
} > "$reg"
# A prefix that already has exactly these settings is left as it is: no
# registry import and no server restart.
applied="$WINEPREFIX/korvane-settings.applied"
if [[ -f "$applied" ]] && cmp -s "$reg" "$applied"; then
    exit 0
fi
rm -f "$applied"
"$WINE" regedit "$reg" >/dev/null 2>&1

for link in "$WINEPREFIX"/dosdevices/[d-y]:; do
    [[ -L "$link" ]] && rm -f "$link"
done
for d in "${drives[@]}"; do
    letter="${d%%=*}"
    rest="${d#*=}"
    folder="${rest%:*}"
    ln -sfn "$folder" "$WINEPREFIX/dosdevices/$letter"
done
# Drive type changes are read when the server starts.
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true
cp "$reg" "$applied"
