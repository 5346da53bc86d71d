#!/bin/bash
# Makes the clips the tests and the demo use, with Debian's ffmpeg:
#   build/fixtures/sample-4x3.vob    PAL 720x576, 4:3, 6 s, tone
#   build/fixtures/sample-16x9.vob   NTSC 720x480, 16:9, 6 s, tone
#   build/fixtures/silent-4x3.vob    PAL 720x576, 4:3, 4 s, no audio
#   build/fixtures/picture-*.vob     4 s sources with a tone for the
#                                    picture's tests: interlaced, hard- and
#                                    soft-telecined, progressive, each of
#                                    the last two coded as the other,
#                                    letterboxed (and 96 s of it), a dark
#                                    scene (see below)
#   build/demo-disc/                 a DVD-Video disc (VIDEO_TS by dvdauthor):
#                                    a filler title, then a 60 s title that
#                                    runs over VTS_01_1.VOB and VTS_01_2.VOB
#   build/fixtures/damaged-60s.vob   the demo's 60 s title as a scratched disc
#                                    read with errors replaced gives it: 16
#                                    random bytes every 6 KiB (fixed seed)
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

# picture FILE TARGET SIZE RATE ASPECT FILTERS [ffmpeg arguments...]: a
# 4-second clip with a tone for the picture's tests, drawn from the test
# pattern softened the way filmed pictures are (no detail a single line
# high, which a field detector takes for combing), then FILTERS.
tone=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=4")
picture() {
    local file="$1" target="$2" size="$3" rate="$4" aspect="$5" filters="$6"
    shift 6
    [[ -s "$file" ]] && return 0
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=4,gblur=sigma=1.2$filters" "${tone[@]}" \
        -map 0:v -map 1:a -target "$target" -aspect "$aspect" "$@" "$file.tmp.vob"
    mv "$file.tmp.vob" "$file"
}

# soft_telecine FILE: NTSC 16:9 film frames (23.976 a second, and a tone) flagged for
# 3:2 pulldown, as film DVDs carry it: the frames are coded progressive
# without B-frames, then the stream's rate is set to 29.97 and each
# picture's top_field_first and repeat_first_field bits to the pattern
# (three fields, two, three, two); the player or decoder repeats the fields.
soft_telecine() {
    local file="$1"
    [[ -s "$file" ]] && return 0
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=720x480:rate=24000/1001:duration=4,gblur=sigma=1.2" \
        -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835k -bf 0 -g 12 -aspect 16:9 -f mpeg2video "$file.film.m2v"
    perl -e '
        undef $/; my $d = <STDIN>; my ($i, $pos) = (0, 0);
        my @pattern = ([1, 1], [0, 0], [0, 1], [1, 0]);
        while (($pos = index($d, "\x00\x00\x01", $pos)) >= 0) {
            my $code = ord(substr($d, $pos + 3, 1));
            if ($code == 0xB3) {            # sequence header: frame_rate_code 4 (29.97)
                substr($d, $pos + 7, 1) = chr((ord(substr($d, $pos + 7, 1)) & 0xF0) | 4);
            } elsif ($code == 0xB5) {
                my $ext = ord(substr($d, $pos + 4, 1)) >> 4;
                if ($ext == 1) {            # sequence extension: progressive_sequence 0
                    substr($d, $pos + 5, 1) = chr(ord(substr($d, $pos + 5, 1)) & ~0x08);
                } elsif ($ext == 8) {       # picture coding extension: top_field_first, repeat_first_field
                    my ($tff, $rff) = @{$pattern[$i++ % 4]};
                    my $b = ord(substr($d, $pos + 7, 1));
                    substr($d, $pos + 7, 1) = chr(($b & ~0x82) | ($tff << 7) | ($rff << 1));
                }
            }
            $pos += 3;
        }
        print $d;' <"$file.film.m2v" >"$file.pulldown.m2v"
    ffmpeg -nostdin -loglevel error -y -fflags +genpts -i "$file.pulldown.m2v" "${tone[@]}" -map 0:v -map 1:a \
        -c:v copy -c:a ac3 -b:a 192k -f dvd "$file.tmp.vob"
    rm -f "$file.film.m2v" "$file.pulldown.m2v"
    mv "$file.tmp.vob" "$file"
}

if [[ $only_demo == no ]]; then
    clip "$out/sample-4x3.vob" pal-dvd 720x576 25 4:3 6 yes
    clip "$out/sample-16x9.vob" ntsc-dvd 720x480 30000/1001 16:9 6 yes
    clip "$out/silent-4x3.vob" pal-dvd 720x576 25 4:3 4 no
    # Rendered at 50 frames a second and woven into fields, top first.
    picture "$out/picture-interlaced.vob" pal-dvd 720x576 50 4:3 ",tinterlace=mode=interleave_top" \
        -flags +ilme+ildct -top 1
    # Film at 23.976 put on 29.97 video by 3:2 pulldown of its fields.
    picture "$out/picture-telecined.vob" ntsc-dvd 720x480 24000/1001 4:3 ",telecine=first_field=top:pattern=23" \
        -flags +ilme+ildct -top 1
    soft_telecine "$out/picture-soft-telecined.vob"
    picture "$out/picture-progressive.vob" pal-dvd 720x576 25 4:3 ""
    # Where the stream's flags and the look of the pictures disagree: woven
    # fields coded as progressive frames, and progressive pictures coded as
    # interlaced ones.
    picture "$out/picture-woven-coded-progressive.vob" pal-dvd 720x576 50 4:3 ",tinterlace=mode=interleave_top"
    picture "$out/picture-progressive-coded-interlaced.vob" pal-dvd 720x576 25 4:3 "" -flags +ilme+ildct -top 1
    # A 16:9 picture (720x432) between black bars 72 rows high.
    picture "$out/picture-letterbox.vob" pal-dvd 720x432 25 4:3 ",pad=720:576:0:72:black"
    # A dark scene, black above and below as in the letterbox, for three
    # seconds, then the full frame.
    picture "$out/picture-dark.vob" pal-dvd 720x576 25 4:3 \
        ",drawbox=y=0:h=72:color=black:t=fill:enable='lt(t,3)',drawbox=y=504:h=72:color=black:t=fill:enable='lt(t,3)'"
    # The letterboxed clip 24 times over by stream copy (96 s), a source
    # large enough to be sampled rather than read whole.
    if [[ ! -s "$out/picture-letterbox-long.vob" ]]; then
        for _ in $(seq 24); do printf "file 'picture-letterbox.vob'\nduration 4\n"; done >"$out/letterbox-long.txt"
        (cd "$out" && ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i letterbox-long.txt -map 0:v -map 0:a -c copy \
            -f dvd picture-letterbox-long.vob.tmp)
        rm -f "$out/letterbox-long.txt"
        mv "$out/picture-letterbox-long.vob.tmp" "$out/picture-letterbox-long.vob"
    fi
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

# The damaged clip: in each 6 KiB of the 60 s title, 16 bytes at a random
# place replaced by random bytes, from a fixed seed.
if [[ $only_demo == no && ! -s "$out/damaged-60s.vob" ]]; then
    clip "$out/demo-long-title.mpg" pal-dvd 720x576 25 16:9 60 yes
    python3 - "$out/demo-long-title.mpg" "$out/damaged-60s.vob.tmp" <<'PY'
import random
import sys
data = bytearray(open(sys.argv[1], "rb").read())
pick = random.Random(5)
for at in range(0, len(data) - 6144 + 1, 6144):
    place = at + pick.randrange(6144 - 16 + 1)
    data[place:place + 16] = bytes(pick.randrange(256) for _ in range(16))
open(sys.argv[2], "wb").write(data)
PY
    mv "$out/damaged-60s.vob.tmp" "$out/damaged-60s.vob"
fi
