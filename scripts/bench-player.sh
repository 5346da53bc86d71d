#!/bin/bash
# Measures the player (ffplay.exe) under Wine, with a window of another
# program open meanwhile (as Korvane's is when its Preview starts the
# player):
#   - start to first frame: from launching the player to its first picture
#     on screen (and the same counted from the player's process creation,
#     which leaves out Wine's own start-up, and the processor time the
#     player had taken by then, which a busy machine changes least), the
#     median of five starts, each closed once its picture is up: on the
#     demo's clip, and on the demo disc's one-minute title as Korvane's
#     Preview plays it (drive D:, title 2); beside them the player's start
#     and end without a clip (it says so and ends), launched the same way:
#     what Wine takes to start and end the program at all;
#   - playback speed over the whole 20-second clip: frames shown per second
#     of wall clock against the clip's frame rate, frames skipped, and clip
#     time against wall time (1.000 = real time); --first-only leaves it out.
#
#   scripts/bench-player.sh [--first-only] [build] [clip]    build: win64 (default)
#
# Assumes the build exists (scripts/build.sh win64) and the fixtures
# (scripts/make-fixtures.sh), and a prefix with the demo disc in D: (that of
# scripts/run-demo.sh, or $WINEPREFIX_OVERRIDE). Starts a private Xvfb
# (scripts/xvfb.sh) when DISPLAY is unset. Wine's messages go to
# $KORVANE_WINE_LOG, or to build/logs/wine-player.log; on failure its last
# lines are shown.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
first_only=no
if [[ "${1:-}" == --first-only ]]; then first_only=yes; shift; fi
build="${1:-win64}"
clip="${2:-$root/build/fixtures/demo-title.mpg}"
source "$root/scripts/common.sh"
source "$root/scripts/wine-env.sh"
wine_log="${KORVANE_WINE_LOG:-$KORVANE_LOGS/wine-player.log}"

player="$root/build/$build/bin/ffplay.exe"
[[ -f "$player" ]] || { echo "bench-player: $player is missing; build it first" >&2; exit 1; }
other_window="$root/build/$build/testtools/minwindow.exe"
[[ -f "$other_window" ]] || other_window="$root/build/win64/testtools/minwindow.exe"
[[ -f "$clip" ]] || { echo "bench-player: $clip is missing; run scripts/make-fixtures.sh" >&2; exit 1; }

work="$(mktemp -d)"
KORVANE_CLEANUP="$work"
if [[ -z "${DISPLAY:-}" ]]; then
    source "$root/scripts/xvfb.sh"
    start_xvfb 90
else
    trap 'rm -rf "$work"' EXIT
fi

# Warm up: the Wine server and the player's pages, as on a desktop where
# Korvane itself is already running, whose window stays open throughout.
echo "--- player" >>"$wine_log"
# The player without a clip: it says so (on stderr with this switch) and ends.
player_alone() { KORVANE_PLAYER_NO_DIALOG=1 "$WINE" "$(winpath "$player")" >/dev/null 2>>"$wine_log" </dev/null || true; }
player_alone
"$WINE" "$(winpath "$other_window")" >/dev/null 2>>"$wine_log" </dev/null &
other_pid=$!
close_other() {
    "$WINE" taskkill /im minwindow.exe >/dev/null 2>>"$wine_log" </dev/null || true
    wait "$other_pid" 2>/dev/null || true
}
[[ -n "${KORVANE_XVFB_PID:-}" ]] || trap 'close_other; rm -rf "$work"' EXIT
# Its window is up (and Wine's desktop with it) before the first start.
sleep 1

# stats_field LOG NAME KEY: a field of the player's timing lines.
stats_field() { sed -nE "s/^stats: $2 (.* )?$3=([^ ]*).*/\2/p" "$1" | head -1; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Close the player whose timing lines are in the log, as a user would, and
# wait for it to end.
close_player() {
    local log="$1" wine_pid="$2" win_pid
    win_pid=$(stats_field "$log" first-frame pid)
    [[ -n "$win_pid" ]] && "$WINE" taskkill /pid "$win_pid" >/dev/null 2>>"$wine_log" </dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$wine_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$wine_pid" 2>/dev/null || true
    grep -v '^stats:' "$log" >>"$wine_log" || true
}

# Starts the player with its figures going to LOG (on the clip, or with
# the arguments given); sets wine_pid.
start_player() {
    local log="$1"
    shift
    [[ $# -gt 0 ]] || set -- "$(winpath "$clip")"
    : >"$log"
    KORVANE_PLAYER_STATS=1 KORVANE_PLAYER_NO_DIALOG=1 "$WINE" "$(winpath "$player")" "$@" \
        >/dev/null 2>"$log" </dev/null &
    wine_pid=$!
}

# await_stat LOG NAME TRIES SECONDS FAILURE: waits until the player has
# reported NAME (checking TRIES times, SECONDS apart, while it runs); fails
# with FAILURE and the end of Wine's log when it never does.
await_stat() {
    local log="$1" name="$2" tries="$3" pause="$4" failure="$5"
    for _ in $(seq 1 "$tries"); do
        grep -q "^stats: $name" "$log" && return 0
        kill -0 "$wine_pid" 2>/dev/null || break
        sleep "$pause"
    done
    grep -q "^stats: $name" "$log" && return 0
    kill "$wine_pid" 2>/dev/null || true
    echo "bench-player: $failure" >&2
    grep -v '^stats:' "$log" >>"$wine_log" || true
    show_log_tail "$wine_log" 25
    exit 1
}

# Start to first frame, five times, on the clip or a title: sets firsts,
# insides and cpus.
first_frames() {
    firsts=() insides=() cpus=()
    local run log start_ms
    for run in 1 2 3 4 5; do
        log="$work/first-$run.txt"
        start_ms=$(date +%s%3N)
        start_player "$log" "$@"
        await_stat "$log" first-frame 600 0.05 "the player showed no picture"
        firsts+=($(($(stats_field "$log" first-frame unix-ms) - start_ms)))
        insides+=("$(stats_field "$log" first-frame after)")
        cpus+=("$(stats_field "$log" first-frame cpu)")
        close_player "$log" "$wine_pid"
    done
}
first_line() {
    echo "$(median "${firsts[@]}") ms (median of ${#firsts[@]}: ${firsts[*]} ms;" \
        "from process creation: $(median "${insides[@]}") ms; processor time: $(median "${cpus[@]}") ms)"
}
first_frames
clip_first="$(first_line)"
first_frames -title 2 'D:\'
title_first="$(first_line)"

# The player's start and end without a clip, five times.
alone=()
for run in 1 2 3 4 5; do
    start_ms=$(date +%s%3N)
    player_alone
    alone+=($(($(date +%s%3N) - start_ms)))
done

close_other
echo "player:            $player"
echo "clip:              $clip"
echo "start to first frame:         $clip_first"
echo "title's start to first frame: $title_first (title 2 of the disc in D:)"
echo "start and end without a clip:  $(median "${alone[@]}") ms (median of ${#alone[@]}: ${alone[*]} ms)"
[[ $first_only == yes ]] && exit 0

# Playback of the whole clip.
log="$work/stats.txt"
start_player "$log"
# Wait for the end of the clip, then close the window as a user would.
await_stat "$log" ended 1200 0.1 "the player did not play the clip to its end"
close_player "$log" "$wine_pid"

field() { stats_field "$log" "$@"; }
echo "sound:             $(field playing sound)"
echo "frames shown:                 $(field ended frames-shown), skipped $(field ended dropped)"
echo "playing time (wall clock):    $(field ended wall) s"
echo "frames shown per second:      $(field ended shown-rate) (clip: $(field ended clip-rate) fps, ratio $(field ended ratio))"
echo "clip time per wall time:      $(field ended speed)"
