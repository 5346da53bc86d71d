#!/bin/bash
# Measures the player (ffplay.exe) under Wine on the demo disc's title:
#   - start to first frame: from launching the player to its first picture
#     on screen (and the same counted from the player's process creation,
#     which leaves out Wine's own start-up), the median of five starts, each
#     closed once its picture is up; beside it the converter's own start
#     (ffmpeg.exe -version, launched the same way), which the player waits
#     for before any picture;
#   - playback speed over the whole 20-second clip: frames shown per second
#     of wall clock against the clip's frame rate, frames skipped, and clip
#     time against wall time (1.000 = real time).
#
#   scripts/bench-player.sh [build] [clip]    build: win64 (default)
#
# Assumes the build exists (scripts/build.sh win64) and the fixtures
# (scripts/make-fixtures.sh). Starts a private Xvfb (scripts/xvfb.sh) when
# DISPLAY is unset. Wine's messages go to $KORVANE_WINE_LOG, or to
# build/logs/wine-player.log; on failure its last lines are shown.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-win64}"
clip="${2:-$root/build/fixtures/demo-title.mpg}"
source "$root/scripts/common.sh"
source "$root/scripts/wine-env.sh"
wine_log="${KORVANE_WINE_LOG:-$KORVANE_LOGS/wine-player.log}"

player="$root/build/$build/bin/ffplay.exe"
[[ -f "$player" ]] || { echo "bench-player: $player is missing; build it first" >&2; exit 1; }
[[ -f "$clip" ]] || { echo "bench-player: $clip is missing; run scripts/make-fixtures.sh" >&2; exit 1; }

work="$(mktemp -d)"
KORVANE_CLEANUP="$work"
if [[ -z "${DISPLAY:-}" ]]; then
    source "$root/scripts/xvfb.sh"
    start_xvfb 90
else
    trap 'rm -rf "$work"' EXIT
fi

# Warm up: the Wine server and the converter's pages, as on a desktop where
# Korvane itself is already running.
echo "--- player" >>"$wine_log"
"$WINE" "$(dirname "$player")/ffmpeg.exe" -version >/dev/null 2>>"$wine_log" </dev/null || true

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

# Starts the player on the clip with its figures going to LOG; sets wine_pid.
start_player() {
    : >"$1"
    KORVANE_PLAYER_STATS=1 KORVANE_PLAYER_NO_DIALOG=1 "$WINE" "$(winpath "$player")" "$(winpath "$clip")" \
        >/dev/null 2>"$1" </dev/null &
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

# Start to first frame, five times.
firsts=() insides=()
for run in 1 2 3 4 5; do
    log="$work/first-$run.txt"
    start_ms=$(date +%s%3N)
    start_player "$log"
    await_stat "$log" first-frame 600 0.05 "the player showed no picture"
    firsts+=($(($(stats_field "$log" first-frame unix-ms) - start_ms)))
    insides+=("$(stats_field "$log" first-frame after)")
    close_player "$log" "$wine_pid"
done

# The converter's own start, five times.
converter=()
for run in 1 2 3 4 5; do
    start_ms=$(date +%s%3N)
    "$WINE" "$(winpath "$(dirname "$player")/ffmpeg.exe")" -version >/dev/null 2>>"$wine_log" </dev/null || true
    converter+=($(($(date +%s%3N) - start_ms)))
done

# Playback of the whole clip.
log="$work/stats.txt"
start_player "$log"
# Wait for the end of the clip, then close the window as a user would.
await_stat "$log" ended 1200 0.1 "the player did not play the clip to its end"
close_player "$log" "$wine_pid"

field() { stats_field "$log" "$@"; }
echo "player:            $player"
echo "clip:              $clip"
echo "sound:             $(field playing sound)"
echo "start to first frame:         $(median "${firsts[@]}") ms (median of ${#firsts[@]}: ${firsts[*]} ms;" \
    "from process creation: $(median "${insides[@]}") ms)"
echo "converter's own start:        $(median "${converter[@]}") ms (ffmpeg.exe -version, median of ${#converter[@]})"
echo "frames shown:                 $(field ended frames-shown), skipped $(field ended dropped)"
echo "playing time (wall clock):    $(field ended wall) s"
echo "frames shown per second:      $(field ended shown-rate) (clip: $(field ended clip-rate) fps, ratio $(field ended ratio))"
echo "clip time per wall time:      $(field ended speed)"
