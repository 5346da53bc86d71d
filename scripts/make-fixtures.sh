#!/bin/bash
# Makes the clips the tests and the demo use, with Debian's ffmpeg:
#   build/fixtures/sample-4x3.vob    PAL 720x576, 4:3, 6 s, tone
#   build/fixtures/sample-16x9.vob   NTSC 720x480, 16:9, 6 s, tone
#   build/fixtures/silent-4x3.vob    PAL 720x576, 4:3, 4 s, no audio
#   build/demo-disc/                 a DVD-Video disc (VIDEO_TS by dvdauthor):
#                                    a filler title, then a 60 s title that
#                                    runs over VTS_01_1.VOB and VTS_01_2.VOB
# Safe to run again: existing files are kept.
#   scripts/make-fixtures.sh          all of them
#   scripts/make-fixtures.sh --demo   only the demo disc
source "$(dirname "$0")/usage.sh" "$@"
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

# The demo disc: one title set holding a filler title that fills most of
# VTS_01_1.VOB and then a one-minute title whose cells run on into
# VTS_01_2.VOB (dvdauthor splits a title set's video at 1 GiB), the title
# the demo converts. The filler is the 20-second clip joined to itself by
# stream copy, so only the clip is encoded; it is cut to a size that puts
# the split about the middle of the short title. A disc of an earlier layout
# is made again.
disc="$root/build/demo-disc"
# The short title lasts a minute, so that the demo's job runs long enough
# to show its time left and be asked to stop.
demo_layout="filler + 60 s title"
if [[ ! -f "$disc/VIDEO_TS/VTS_01_2.VOB" || "$(cat "$out/demo-disc.layout" 2>/dev/null)" != "$demo_layout" ]]; then
    rm -rf "$disc" "$disc.tmp"
    mkdir -p "$disc.tmp"
    clip "$out/demo-title.mpg" pal-dvd 720x576 25 16:9 20 yes
    clip "$out/demo-long-title.mpg" pal-dvd 720x576 25 16:9 60 yes
    title_bytes=$(stat -c %s "$out/demo-long-title.mpg")
    piece_bytes=$(stat -c %s "$out/demo-title.mpg")
    # dvdauthor ends VTS_nn_1.VOB at 1,073,709,056 bytes; its navigation
    # packs take the place of padding, so the sizes carry over.
    filler_bytes=$(( 1073709056 - title_bytes / 2 ))
    : >"$out/demo-filler.txt"
    # Each copy lasts exactly 20 s (500 frames, 625 AC-3 frames), so the
    # timestamps run on at the joins.
    for _ in $(seq $(( filler_bytes / piece_bytes + 2 ))); do
        printf "file 'demo-title.mpg'\nduration 20\n" >>"$out/demo-filler.txt"
    done
    (cd "$out" && ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i demo-filler.txt -map 0:v -map 0:a \
        -c copy -fs "$filler_bytes" -f dvd demo-filler.mpg 2>"$out/demo-filler.log")
    printf '%s\n' '<dvdauthor><vmgm/><titleset><titles><video format="pal" aspect="16:9"/><audio lang="en"/>' \
        '<pgc><vob file="demo-filler.mpg"/></pgc><pgc><vob file="demo-long-title.mpg"/></pgc>' \
        '</titles></titleset></dvdauthor>' >"$out/demo-disc.xml"
    (cd "$out" && VIDEO_FORMAT=PAL dvdauthor -o "$disc.tmp" -x demo-disc.xml >/dev/null 2>&1)
    rm -f "$out/demo-filler.mpg" "$out/demo-filler.txt"
    [[ -f "$disc.tmp/VIDEO_TS/VTS_01_2.VOB" ]] || { echo "make-fixtures: the demo title does not reach VTS_01_2.VOB" >&2; exit 1; }
    # The disc comes into place with its label.
    printf 'KORVANE_DEMO' > "$disc.tmp/.windows-label"
    printf '4b4f5256' > "$disc.tmp/.windows-serial"
    mv "$disc.tmp" "$disc"
    printf '%s\n' "$demo_layout" >"$out/demo-disc.layout"
fi
# Volume label and serial number of the virtual drive.
printf 'KORVANE_DEMO' > "$disc/.windows-label"
printf '4b4f5256' > "$disc/.windows-serial"
