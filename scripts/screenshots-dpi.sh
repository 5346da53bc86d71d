#!/bin/bash
# Screenshots of Korvane's window at 96, 120 and 144 DPI, to see that the
# layout keeps its proportions, and at 96 and 144 DPI with the captions
# disc of scripts/make-discs.sh read (window-choices-*-dpi.png: the lists
# of a title's choices filled) and with the queue window opened on a queue
# of five entries (queue-*-dpi.png). Expects the 64-bit build, the demo
# disc and the captions disc.
#   scripts/screenshots-dpi.sh          into build/screenshots-dpi/
#   scripts/screenshots-dpi.sh --docs   refreshes docs/window-*-dpi.png and docs/queue-*-dpi.png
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
# A queue as a user's evening leaves it: two discs, a folder and an image.
queue_file() {
    local entry=0
    printf 'Korvane queue 1\r\n'
    while IFS='|' read -r state place root label title first last format quality output; do
        entry=$((entry + 1))
        printf 'entry %s\r\nstate=%s\r\nplace=%s\r\nroot=%s\r\nlabel=%s\r\nserial=00001111\r\n' \
            "$entry" "$state" "$place" "$root" "$label"
        printf 'title=%s\r\nchapters=12\r\nfirst=%s\r\nlast=%s\r\nformat=%s\r\nfolder=C:\\Videos\\\r\n' \
            "$title" "$first" "$last" "$format"
        if [[ -n "$quality" ]]; then printf 'quality=%s\r\n' "$quality"; fi
        if [[ -n "$output" ]]; then printf 'output=C:\\Videos\\%s\r\n' "$output"; fi
    done <<'EOF_QUEUE'
Done|drive|D:|MYSHOW_D1|1|1|12|DivX||MYSHOW_D1 Title 01(divx).avi
Warning|drive|D:|MYSHOW_D1|2|3|5|DivX||MYSHOW_D1 Title 02 chapters 3-5(divx).avi
Skipped|drive|D:|MYSHOW_D2|1|1|12|H.264/AVC||
Waiting|folder|E:\Discs\MYFILM|MYFILM|1|1|12|MKV (H.265)|high|
Waiting|image|E:\Discs\CONCERT.iso|CONCERT|3|1|12|MP3 (audio only)||
EOF_QUEUE
    printf 'end %s\r\n' "$entry"
}
for dpi in 96 144; do
    run_logged "$log" scripts/wine-prefix.sh --dpi "$dpi" --drive "d:=$KORVANE_ROOT/build/demo-disc:cdrom"
    appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Korvane"
    mkdir -p "$appdata"
    queue_file >"$appdata/queue.txt"
    "$WINE" build/win64/bin/korvane.exe >>"$log" 2>&1 </dev/null &
    for _ in $(seq 60); do xdotool search --name '^Korvane$' >/dev/null 2>&1 && break; sleep 1; done
    sleep 3
    # "Queue (2)": the button's middle, (445, 623) of the client area at
    # 120 DPI; the layout scales with the text height the density gives the
    # design's 17 pixels.
    text=$(((17 * dpi + 60) / 120))
    xdotool mousemove $((3 + 445 * text / 17)) $((22 * dpi / 96 + 623 * text / 17)) click 1
    queue=""
    for _ in $(seq 20); do
        queue="$(xdotool search --name '^Korvane queue$' 2>/dev/null | head -1)" && [[ -n "$queue" ]] && break
        sleep 1
    done
    sleep 2
    # The queue window alone, its own caption and frame included.
    if [[ -n "$queue" ]]; then
        import -window "$queue" "$out/queue-$dpi-dpi.png"
    else
        echo "the queue window did not open at $dpi DPI" >&2
        import -window root "$out/queue-$dpi-dpi.png"
    fi
    rm -rf "$appdata"
    "$WINESERVER" -k 2>/dev/null || true
    sleep 1
    echo "${out#$KORVANE_ROOT/}/queue-$dpi-dpi.png"
done
