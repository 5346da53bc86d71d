#!/bin/bash
# Prints Korvane's figures in one run, each with its limit where it has one:
# the sizes of the three programs and of the two packages, our converter
# build against the 4.1 build Korvane delivered before (start of
# "ffmpeg.exe -version", and encode time of the DivX and H.264 rows on the
# demo's 20-second clip), start-up time to a shown window with the
# drive list filled (against a minimal Win32 window program, the two started
# in turn, and their ratio), the conversion job against the converter's
# own runs (probe, encode, check of the file) made directly, so that the
# analysis of the picture shows (the real converter on the demo's 60-second
# clip, and a stand-in that prints about 2 MB of warnings while it works),
# a disc's title converted through Korvane's feed against the converter
# reading the same bytes from one file (a title of over 20 minutes, and the
# demo's one-minute title), the picture's costs (the encode with its
# filters against the same without; a title with burned captions, alone
# and deinterlaced, against its plain encode; the time the analysis of a
# long title adds before the encode starts, and what that makes of a
# film's job), the files that keep a title whole, and the player's figures
# (start to first frame, also on two cores; playback).
#
# It never fails silently: a step that fails is named with its exit code and
# the last lines of Wine's log (build/logs/wine-bench.log, which keeps Wine's
# error messages).
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
korvane_command bench
korvane_setup
korvane_build win32 win64
step "making the test clips and the demo disc"
scripts/make-fixtures.sh

export WINEPREFIX_OVERRIDE="$KORVANE_ROOT/build/wineprefix-bench"
# Wine's error messages are kept (in the log), its fixme notes are not.
export WINEDEBUG="${WINEDEBUG:-fixme-all}"
source scripts/wine-env.sh
source scripts/xvfb.sh
wine_log="$KORVANE_LOGS/wine-bench.log"
: >"$wine_log"
start_xvfb 81
stand_in="$(mktemp -d)"
KORVANE_CLEANUP="$stand_in"
step "making the Wine prefix (log: ${wine_log#$KORVANE_ROOT/})"
run_logged "$wine_log" scripts/wine-prefix.sh --dpi 120 --drive "d:=$KORVANE_ROOT/build/demo-disc:cdrom"
run_logged "$wine_log" start_wine_server

bench="$KORVANE_ROOT/build/win64/testtools/korvane_bench.exe"

# figure NAME CMD...: runs a benchmark step under Wine and prints its figure
# line; on failure names the step, its exit code and the end of Wine's log.
figure() {
    local name="$1" rc=0 output
    shift
    echo "--- $name" >>"$wine_log"
    output="$("$WINE" "$@" 2>>"$wine_log" </dev/null | tr -d '\r')" || rc=$?
    if [[ $rc -ne 0 || -z "$output" ]]; then
        echo >&2
        echo "bench: step \"$name\" failed (exit code $rc)${output:+: $output}" >&2
        show_log_tail "$wine_log" 25
        exit 1
    fi
    printf '%s\n' "$output"
}

# within VALUE LIMIT: "within" or "OVER" for a figure and its upper limit.
within() { awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 <= l + 0) ? "within" : "OVER" }'; }

echo "== Program sizes (bytes)"
for b in win32 win64; do
    for exe in korvane.exe korvane-cli.exe ffplay.exe ffmpeg.exe; do
        size=$(stat -c %s "build/$b/bin/$exe")
        limit=""
        if [[ $b == win32 && $exe == korvane*.exe ]]; then limit=500000; fi
        if [[ $exe == ffplay.exe ]]; then limit=4000000; fi
        printf '  %s %-12s %10d%s\n' "$b" "$exe" "$size" \
            "${limit:+   (limit $limit: $(within "$size" "$limit"))}"
    done
done

echo "== Packages (bytes)"
for zip in $(scripts/package.sh); do
    size=$(stat -c %s "$zip")
    limit=""
    [[ $zip == *-win32.zip ]] && limit=12000000
    printf '  %-28s %10d%s\n' "$(basename "$zip")" "$size" "${limit:+   (aim under $limit: $(within "$size" "$limit"))}"
done

echo "== Our converter build against the 4.1 build delivered before (64-bit, under Wine)"
# The 4.1 build is fetched for this comparison alone.
run_logged "$wine_log" scripts/fetch-ffmpeg.sh win64
old_converter="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}/ffmpeg-win64"
printf '  ffmpeg.exe: 4.1 build %d bytes, ours %d bytes\n' "$(stat -c %s "$old_converter/ffmpeg.exe")" \
    "$(stat -c %s build/win64/bin/ffmpeg.exe)"
converter="$(figure "our converter against the 4.1 build" "$bench" converter "$(winpath "$old_converter")\\" \
    "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" "$(winpath "$KORVANE_ROOT/build/fixtures/demo-title.mpg")" 3)"
while IFS= read -r line; do
    ratio=$(sed -n 's/.*ratio \([0-9.]*\).*/\1/p' <<<"$line")
    aim=1.0
    [[ $line == start* ]] && aim=0.5
    echo "  $line"
    echo "    ratio against its aim: ${ratio:-?} (aim $aim: $(within "${ratio:-9}" "$aim"))"
done <<<"$converter"

runs=9
echo "== Start-up to a shown window (64-bit build under Wine, side by side, median of $runs)"
start=$(figure "start-up of korvane.exe and the minimal window program" "$bench" start \
    "$(winpath "$KORVANE_ROOT/build/win64/bin/korvane.exe")" \
    "$(winpath "$KORVANE_ROOT/build/win64/testtools/minwindow.exe")" "$runs")
read -r korvane_ms minimal_ms ratio < <(printf '%s\n' "$start" |
    sed -n 's/^korvane \([0-9]*\) ms, minimal \([0-9]*\) ms, ratio \([0-9.]*\).*/\1 \2 \3/p') || true
[[ -n "${ratio:-}" ]] || { echo "bench: the start-up step printed no times: $start" >&2; show_log_tail "$wine_log"; exit 1; }
echo "  korvane.exe, drive list filled: $korvane_ms ms"
echo "  minimal Win32 window program:   $minimal_ms ms"
echo "  ratio:                          $ratio (limit 2.0: $(within "$ratio" 2.0))"

echo "== Conversion job against the converter's own passes made directly"
# The demo title's 20-second clip as a VOB of its own (the demo disc's first
# VOB file is a 1 GB filler).
demo_clip="$(winpath "$KORVANE_ROOT/build/fixtures/demo-title.mpg")"
# The job's analysis of the picture is what it adds to the converter's own
# passes (probe, encode, check): on the demo's 60-second clip, aim 1.05.
job_line="$(figure "job with the real converter" "$bench" job "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" \
    "$(winpath "$KORVANE_ROOT/build/fixtures/demo-long-title.mpg")" 0 5)"
job_ratio=$(sed -n 's/.*, ratio \([0-9.]*\) .*/\1/p' <<<"$job_line")
clip_passes=$(sed -n "s/^converter's passes \([0-9.]*\) s.*/\1/p" <<<"$job_line")
echo "  real converter, 60 s demo clip, DivX: $job_line"
echo "    ratio against its aim: ${job_ratio:-?} (aim 1.05: $(within "${job_ratio:-9}" 1.05))"
cp build/win64/testtools/fakeconv.exe "$stand_in/ffmpeg.exe"
{
    echo '[probe]'
    echo 'eprint   Duration: 00:00:20.00, start: 0.28, bitrate: 6000 kb/s\r\n'
    echo '[encode]'
    for _ in $(seq 20); do echo 'flood 100000'; echo 'status 1 1 0'; echo 'sleep 150'; done
    echo 'write 1000'
} > "$stand_in/fakeconv.txt"
printf '  stand-in printing 2 MB of warnings: '
figure "job with the stand-in converter" "$bench" job "$(winpath "$stand_in")\\" "$demo_clip" 0 3

echo "== A disc's title fed by Korvane against the converter reading the same bytes from one file"
# The demo disc's first title (its 1 GB filler, over 20 minutes) to MP3:
# the converter reads every byte of it and does little else, so the feed's
# cost shows.
title_line="$(figure "title job against one file" "$bench" title "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" \
    'D:' 1 8 3)"
# Beside it the one-minute title to DivX, with its analysis and encode.
title_line+=$'\n'"$(figure "short title job against one file" "$bench" title \
    "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" 'D:' 2 0 3)"
while IFS= read -r line; do
    title_ratio=$(printf '%s\n' "$line" | sed -n 's/.*ratio \([0-9.]*\).*/\1/p')
    echo "  $line"
    echo "    ratio against its limit: ${title_ratio:-?} (limit 1.02: $(within "${title_ratio:-9}" 1.02))"
done <<<"$title_line"

echo "== The picture"
# The benchmark clip encoded with the filters the analysis decides for it,
# and with each way of deinterlacing forced on it, against the same encode
# without them.
picture_lines="$(figure "the picture's filters on the benchmark clip" "$bench" picture \
    "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" "$demo_clip" 7)"
while IFS= read -r line; do
    ratio=$(printf '%s\n' "$line" | sed -n 's/.*ratio \([0-9.]*\).*/\1/p')
    echo "  $line"
    echo "    ratio against its limit: ${ratio:-?} (limit 1.15: $(within "${ratio:-9}" 1.15))"
done <<<"$picture_lines"
# The test discs' title with captions (66 s, two captions of 2 s each in
# its first subtitle track) made H.264/AVC with them burned in.
scripts/make-discs.sh >/dev/null
caption_lines="$(figure "a title with a burned caption" "$bench" caption \
    "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" "$(winpath "$KORVANE_ROOT/build/discs/captions")" 1 5)"
while IFS= read -r line; do
    ratio=$(printf '%s\n' "$line" | sed -n 's/.*ratio \([0-9.]*\).*/\1/p')
    echo "  $line"
    echo "    ratio against its limit: ${ratio:-?} (limit 1.15: $(within "${ratio:-9}" 1.15))"
done <<<"$caption_lines"
# The demo disc's first title (about 22 minutes of the 20-second clip)
# played six times over: a title of over two hours, on the local disk.
sampling="$(figure "the analysis of a long title" "$bench" sampling \
    "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" 'D:' 1 6 5)"
sampling_seconds=$(printf '%s\n' "$sampling" | sed -n 's/.*: \([0-9.]*\) s before the encode starts.*/\1/p')
echo "  $sampling"
echo "  time before the encode against its limit: ${sampling_seconds:-?} s (limit 3: $(within "${sampling_seconds:-99}" 3))"
# A film's job against the converter's passes: the analysis' time on the
# long title against its encode, taken as the 60-second clip's passes per
# second of picture (the same picture, so the same cost per second).
read -r film_h film_m film_s < <(sed -n 's/.*over (\([0-9]*\):\([0-9]*\):\([0-9]*\),.*/\1 \2 \3/p' <<<"$sampling") || true
film_ratio=$(awk -v a="${sampling_seconds:-0}" -v p="${clip_passes:-0}" -v h="${film_h:-0}" -v m="${film_m:-0}" \
    -v s="${film_s:-0}" 'BEGIN { t = (h * 3600 + m * 60 + s) * p / 60; if (t > 0) printf "%.4f", (t + a) / t; else print "?" }')
echo "  a film's job against the converter's passes (the analysis above against that title's encode at the"
echo "  60 s clip's pace): ratio ${film_ratio} (aim 1.02: $(within "${film_ratio/\?/9}" 1.02))"

echo "== The files that keep a title whole (the demo disc's one-minute title)"
# The copy row against reading the title's bytes as its feed does, and
# each MKV row's encode time and size; then each file's likeness to the
# title's source (SSIM, measured with Debian's ffmpeg, which has the filter
# our converter leaves out), x265's rate factors against x264's.
mkv_folder="$stand_in/mkv"
mkdir -p "$mkv_folder"
mkv_lines="$(figure "the MKV rows on the demo title" "$bench" mkv "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" \
    'D:' 2 "$(winpath "$mkv_folder")\\" 3)"
printf '%s\n' "$mkv_lines" | sed 's/^/  /'
# The copy row on the demo disc's long title: against the converter copying
# the same bytes from one file, and against reading the title's bytes from
# the system's cache (a drive reads them some hundred times slower, and
# then the reading is all the copy waits for).
copy_line="$(figure "the copy row on the demo disc's long title" "$bench" mkv-copy \
    "$(winpath "$KORVANE_ROOT/build/win64/bin")\\" 'D:' 1 3)"
echo "  $copy_line"
ratio=$(sed -n 's/.*from one file [0-9.]* s, ratio \([0-9.]*\);.*/\1/p' <<<"$copy_line")
echo "  the copy against the converter copying from one file: ${ratio:-?} (aim 1.1: $(within "${ratio:-9}" 1.1))"
ssim() {
    ffmpeg -nostdin -i "$1" -i build/fixtures/demo-long-title.mpg \
        -lavfi "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]ssim" -f null - 2>&1 |
        sed -n 's/.*All:\([0-9.]*\) (\([0-9.inf]*\)).*/\1 (\2 dB)/p'
}
for quality in high standard small; do
    x264="$(ssim "$mkv_folder/h264-$quality.mkv")"
    x265="$(ssim "$mkv_folder/h265-$quality.mkv")"
    echo "  $quality: x264 SSIM ${x264:-?}, x265 SSIM ${x265:-?}"
done

echo "== Player"
rc=0
player="$(WINEPREFIX_OVERRIDE="$WINEPREFIX" KORVANE_WINE_LOG="$wine_log" scripts/bench-player.sh)" || rc=$?
if [[ $rc -ne 0 ]]; then
    echo "bench: step \"player\" failed (exit code $rc)" >&2
    show_log_tail "$wine_log" 25
    exit 1
fi
printf '%s\n' "$player" | sed 's/^/  /'
first=$(printf '%s\n' "$player" | sed -n 's/^start to first frame: *\([0-9]*\) ms.*/\1/p')
echo "  first frame against its aim:    ${first:-?} ms (aim 300: $(within "${first:-999999}" 300))"

# The same on two cores: the player, its Wine server and its screen all
# on the first two (the bench's server is ended first; a new one starts
# there).
echo "== Player on two cores (taskset -c 0,1)"
"$WINESERVER" -k 2>/dev/null || true
rc=0
player="$(env -u DISPLAY WINEPREFIX_OVERRIDE="$WINEPREFIX" KORVANE_WINE_LOG="$wine_log" \
    taskset -c 0,1 scripts/bench-player.sh --first-only)" || rc=$?
if [[ $rc -ne 0 ]]; then
    echo "bench: step \"player on two cores\" failed (exit code $rc)" >&2
    show_log_tail "$wine_log" 25
    exit 1
fi
printf '%s\n' "$player" | grep -v '^player:\|^clip:' | sed 's/^/  /'
for what in "start to first frame" "title's start to first frame"; do
    first=$(printf '%s\n' "$player" | sed -n "s/^$what: *\([0-9]*\) ms.*/\1/p")
    echo "  $what on two cores against its aim: ${first:-?} ms (aim 300: $(within "${first:-999999}" 300))"
done
