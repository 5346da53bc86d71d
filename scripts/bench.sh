#!/bin/bash
# Prints Korvane's figures in one run: the sizes of the three programs,
# start-up time to a shown window with the drive list filled (against a
# minimal Win32 window program started the same way), the conversion job's
# overhead against running the converter's two passes directly (the real
# converter on the demo clip, and a stand-in that prints about 2 MB of
# warnings while it works), and the player's figures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh >/dev/null
scripts/build.sh >/dev/null
scripts/make-fixtures.sh

export WINEPREFIX_OVERRIDE="$root/build/wineprefix-bench"
source scripts/wine-env.sh
source scripts/xvfb.sh
start_xvfb 81
stand_in="$(mktemp -d)"
KORVANE_CLEANUP="$stand_in"
scripts/wine-prefix.sh --dpi 120 --drive "d:=$root/build/demo-disc:cdrom"
start_wine_server

bench="$root/build/win64/testtools/korvane_bench.exe"
run() { "$WINE" "$@" 2>/dev/null | tr -d '\r'; }

echo "== Program sizes (bytes)"
for b in win32 win64; do
    for exe in korvane.exe ffplay.exe ffmpeg.exe; do
        printf '  %s %-12s %10d\n' "$b" "$exe" "$(stat -c %s "build/$b/bin/$exe")"
    done
done

echo "== Start-up to a shown window (64-bit build under Wine)"
printf '  korvane.exe, drive list filled: '
run "$bench" start "$(winpath "$root/build/win64/bin/korvane.exe")" KorvaneForm
printf '  minimal Win32 window program:   '
run "$bench" start "$(winpath "$root/build/win64/testtools/minwindow.exe")" MinimalWindow

echo "== Conversion job against the converter's two passes run directly"
printf '  real converter, demo clip, DivX: '
run "$bench" job "$(winpath "$root/build/win64/bin")\\" 'D:\VIDEO_TS\VTS_01_1.VOB' 0 3
cp build/win64/testtools/fakeconv.exe "$stand_in/ffmpeg.exe"
{
    echo '[probe]'
    echo 'eprint   Duration: 00:00:20.00, start: 0.28, bitrate: 6000 kb/s\r\n'
    echo '[encode]'
    for _ in $(seq 20); do echo 'flood 100000'; echo 'status 1 1 0'; echo 'sleep 150'; done
    echo 'write 1000'
} > "$stand_in/fakeconv.txt"
printf '  stand-in printing 2 MB of warnings: '
run "$bench" job "$(winpath "$stand_in")\\" 'D:\VIDEO_TS\VTS_01_1.VOB' 0 3

if [[ -x scripts/bench-player.sh ]]; then
    echo "== Player"
    WINEPREFIX_OVERRIDE="$WINEPREFIX" scripts/bench-player.sh | sed 's/^/  /'
fi
