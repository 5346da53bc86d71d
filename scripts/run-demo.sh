#!/bin/bash
# Korvane's main job on a demo disc, from a fresh Debian 12 machine (as root).
# Installs what it needs, builds the 64-bit program and the demo driver,
# makes a demo DVD-Video disc and a Wine prefix in the build tree with the
# disc in a virtual DVD drive (D:), then:
#  - with a display (DISPLAY set and reachable): opens Korvane there;
#  - without one: runs the whole job headless under Xvfb, working the window
#    as a user would, and keeps the screenshots and the converted file in a
#    folder of their own for this run, build/demo/<date-time>/.
# Wine's and the sound system's messages go to that folder's wine.log.
set -euo pipefail

formats=(divx mpeg4 xvid h264 wmv mov flv psp mp3 mkv mkv-h265 mkv-copy)
titles=("DivX (.avi)" "MPEG4 (.mp4)" "Xvid (.avi)" "H.264/AVC (.mp4)" "WMV (.wmv)" "QuickTime MOV (.mov)"
    "Flash Video (.flv)" "Song PSP (.mp4, 480x272)" "MP3, sound only (.mp3)" "MKV (H.264) (.mkv)"
    "MKV (H.265) (.mkv)" "MKV (copy) (.mkv)")
usage() {
    echo "usage: scripts/run-demo.sh [FORMAT]"
    echo "Converts the demo disc's one-minute title (its cells over two VOB files) to FORMAT"
    echo "(default divx), a name or a number:"
    for i in "${!formats[@]}"; do printf '  %d  %-6s %s\n' "$i" "${formats[$i]}" "${titles[$i]}"; done
    echo "With DISPLAY set, opens Korvane on that display instead and takes no FORMAT."
}

arg="${1:-divx}"
format=0
case "$arg" in
-h | --help) usage; exit 0 ;;
[0-9] | 1[01]) format="$arg" ;;
*)
    format=-1
    for i in "${!formats[@]}"; do [[ "${arg,,}" == "${formats[$i]}" ]] && format=$i; done
    if [[ $format -lt 0 ]]; then
        echo "run-demo.sh: unknown format \"$arg\"" >&2
        usage >&2
        exit 2
    fi
    ;;
esac
[[ $# -le 1 ]] || { usage >&2; exit 2; }

source "$(dirname "$0")/common.sh"
korvane_command demo
started=$(date +%s)
korvane_setup

export WINEPREFIX_OVERRIDE="$KORVANE_ROOT/build/wineprefix"
source scripts/wine-env.sh
bin="$KORVANE_ROOT/build/win64/bin"
drive=(--drive "d:=$KORVANE_ROOT/build/demo-disc:cdrom")

interactive=no
if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    interactive=yes
    log="$KORVANE_LOGS/wine-demo.log"
    prefix=(scripts/wine-prefix.sh --dpi 96 "${drive[@]}")
else
    run="$KORVANE_ROOT/build/demo/$(date +%Y-%m-%d_%H%M%S)"
    log="$run/wine.log"
    mkdir -p "$run"
    source scripts/xvfb.sh
    start_xvfb 71 1280x1024
    prefix=(scripts/wine-prefix.sh --dpi 120 --desktop 1280x1024 "${drive[@]}")
fi

# The demo disc and the Wine prefix owe nothing to the program: they are
# made while it is built. A failed script or Ctrl+C ends them too. The Wine
# server starts only once the disc is in place: its drive manager reads a
# CD drive's label and serial number when it starts, and keeps what it
# found (for a drive whose disc is not there yet: no label and an invented
# serial number) for as long as it runs.
disc_log="$KORVANE_LOGS/demo-disc.log"
scripts/make-fixtures.sh --demo >"$disc_log" 2>&1 </dev/null &
disc_job=$!
"${prefix[@]}" >>"$log" 2>&1 </dev/null &
prefix_job=$!
trap 'kill "$disc_job" "$prefix_job" 2>/dev/null || true; [[ $interactive == no ]] && stop_xvfb; true' EXIT
step "making the demo disc and the Wine prefix meanwhile (logs: ${disc_log#$KORVANE_ROOT/}, ${log#$KORVANE_ROOT/})"

korvane_build win64 korvane ffplay deliver_ffmpeg demodriver

# await JOB WHAT LOG: waits for a step begun meanwhile; fails with its exit
# code and its log's end when it failed.
await() {
    local rc=0
    wait "$1" || rc=$?
    [[ $rc -eq 0 ]] && return 0
    echo "demo: $2 failed (exit code $rc)" >&2
    show_log_tail "$3"
    exit 1
}
await "$disc_job" "making the demo disc" "$disc_log"
await "$prefix_job" "making the Wine prefix" "$log"
start_wine_server >>"$log" 2>&1 </dev/null

if [[ $interactive == yes ]]; then
    step "Korvane is starting on $DISPLAY with the demo disc in drive D:; Wine's messages go to ${log#$KORVANE_ROOT/}"
    exec "$WINE" "$bin/korvane.exe" >>"$log" 2>&1
fi

source scripts/demo-job.sh
demo_job "$bin" "$KORVANE_ROOT/build/win64/testtools/demodriver.exe" "$run" "$format" "${titles[$format]}" \
    "$KORVANE_ROOT/build/demo-disc" || exit 1
step "done in $(($(date +%s) - started)) s"
