#!/bin/bash
# Makes the clips the tests and the demo use, with Debian's ffmpeg:
#   build/fixtures/sample-4x3.vob    PAL 720x576, 4:3, 6 s, tone
#   build/fixtures/sample-16x9.vob   NTSC 720x480, 16:9, 6 s, tone
#   build/fixtures/silent-4x3.vob    PAL 720x576, 4:3, 4 s, no audio
#   build/demo-disc/                 a DVD-Video disc (VIDEO_TS by dvdauthor)
# Safe to run again: existing files are kept.
#   scripts/make-fixtures.sh          all of them
#   scripts/make-fixtures.sh --demo   only the demo disc
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/fixtures"
mkdir -p "$out"
only_demo=no
[[ "${1:-}" == --demo ]] && only_demo=yes

clip() {  # clip FILE TARGET SIZE RATE ASPECT SECONDS AUDIO
    local file="$1" target="$2" size="$3" rate="$4" aspect="$5" seconds="$6" audio="$7"
    [[ -s "$file" ]] && return 0
    local audio_args=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds")
    local map=(-map 0:v -map 1:a)
    if [[ "$audio" == no ]]; then audio_args=(); map=(-map 0:v); fi
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$seconds" "${audio_args[@]}" \
        "${map[@]}" -target "$target" -aspect "$aspect" "$file.tmp.vob"
    mv "$file.tmp.vob" "$file"
}

if [[ $only_demo == no ]]; then
    clip "$out/sample-4x3.vob" pal-dvd 720x576 25 4:3 6 yes
    clip "$out/sample-16x9.vob" ntsc-dvd 720x480 30000/1001 16:9 6 yes
    clip "$out/silent-4x3.vob" pal-dvd 720x576 25 4:3 4 no
fi

# The demo disc: a 20-second clip authored into VIDEO_TS.
disc="$root/build/demo-disc"
if [[ ! -d "$disc/VIDEO_TS" ]]; then
    rm -rf "$disc" "$disc.tmp"
    mkdir -p "$disc.tmp"
    clip "$out/demo-title.mpg" pal-dvd 720x576 25 16:9 20 yes
    VIDEO_FORMAT=PAL dvdauthor -o "$disc.tmp" -t "$out/demo-title.mpg" >/dev/null 2>&1
    VIDEO_FORMAT=PAL dvdauthor -o "$disc.tmp" -T >/dev/null 2>&1
    mv "$disc.tmp" "$disc"
fi
# Volume label and serial number of the virtual drive.
printf 'KORVANE_DEMO' > "$disc/.windows-label"
printf '4b4f5256' > "$disc/.windows-serial"
