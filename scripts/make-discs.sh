#!/bin/bash
# Makes the DVD-Video discs the title tests and the demo use, authored with
# dvdauthor from clips made by Debian's ffmpeg (PAL, AC-3 audio), each a
# folder build/discs/NAME holding VIDEO_TS:
#   two-titles          one title set, title 1 (12 s, 3 chapters, 440 Hz) and
#                       title 2 (20 s, 1 chapter, 660 Hz)
#   two-sets            title 1 in set 1 (12 s); titles 2 (4 s) and 3 (14 s) in set 2
#   languages           one 16 s title: audio 1 English AC-3 2.0 at 440 Hz,
#                       audio 2 French AC-3 5.1 at 880 Hz, one German subpicture
#   spanning            one title of about 15.5 minutes (352x288, about 1.1 GB)
#                       whose cells run over VTS_01_1.VOB and VTS_01_2.VOB
#   letterbox           one 96 s title of a 16:9 picture between black bars
#                       72 rows high in a 4:3 PAL frame
#   bad-ifo-truncated   two-titles with VIDEO_TS.IFO and .BUP cut to 1000 bytes
#   bad-ifo-garbage     two-titles with VIDEO_TS.IFO and .BUP the right magic
#                       followed by video bytes
#   bad-vts-ifo         two-sets with VTS_02_0.IFO and .BUP cut to 1000 bytes
#   no-ifo              two-titles without any IFO or BUP file
#   unreadable-vob      two-titles with VTS_01_1.VOB cut inside title 2, past
#                       its middle
#   codings             one 11 s title in each of four title sets, sound coded
#                       AC-3 (440 Hz), MPEG-1 layer II (550 Hz), LPCM (660 Hz)
#                       and DTS (770 Hz), 352x288
#   title-shapes        title 1 (16 s, chapters at 0 and 4 s); title 2 (30 s,
#                       2 chapters, its chain's own time edited to read 0);
#                       title 3 starting at title 1's second program (12 s);
#                       title 4 a duplicate of title 2; 352x288
#   angles              one 16 s title: 4 s, then an interleaved block of two
#                       8 s angles (550 Hz and 660 Hz), then 4 s (440 Hz
#                       before and after); 3 chapters, 352x288
#   loops               one 8 s title: 4 s (440 Hz) ending in a still without
#                       end, 4 s (880 Hz) ending in a 3 s still, then its
#                       chain jumps back to the title's start; 352x288
#   spu-colours         one 8 s title, 2 chapters of 4 s, dark blue until
#                       3.5 s and dark green after; subpicture 1 (0x20):
#                       a forced green caption (1-3 s, top) and a normal
#                       magenta one (5-7 s, bottom); subpicture 2 (0x21): a
#                       normal yellow caption (1-3 s, middle)
#   scrambled           two-titles with title 2's packets marked scrambled
#   captions            one 66 s title on a grey picture (720x576), English
#                       audio at 440 Hz, chapters at 0, 4, 8 and 60 s, and two
#                       subpicture streams, each caption a 200x60 box: English
#                       with a forced caption (1-3 s, at 260,100) and a normal
#                       one (5-7 s, at 260,400), German with one caption only,
#                       late (61-64 s, at 260,400); every palette entry of the
#                       title (given to dvdauthor) is green 30c050
#   widescreen          one 12 s title of a grey 16:9 picture (720x576)
#                       letterboxed to 2.35:1 (black bars of 70 rows), chapters at 0 and
#                       4 s, audio English (440 Hz) and German (880 Hz), two
#                       English subpicture streams as dvdauthor numbers
#                       them for 16:9 (control words 0x80000000 and
#                       0x80010100: both 0 in the 4:3 field, 0 and 1 in the
#                       wide one), each caption a 160x40 box with a white
#                       border: 0x20 a forced green one (1-3 s, at 280,150,
#                       in the picture), 0x21, marked as forced captions, a
#                       yellow one not flagged forced (1-3 s, at 280,520, in
#                       the bottom bar)
#   tracks              one 12 s title (720x576, a dark blue picture),
#                       chapters at 0, 4 and 8 s; audio English AC-3 2.0
#                       (440 Hz), German MPEG-1 layer II 2.0 (550 Hz) and
#                       English LPCM 2.0 (660 Hz) marked as director's
#                       comments (each stream number 0 of its coding);
#                       subpictures, each caption a 160x40 box of
#                       its colour with a white border: 0x20 English, a
#                       forced green caption (1-3 s, top) and a normal
#                       magenta one (5-7 s, bottom); 0x21 German, a normal
#                       yellow one (2-4 s, middle); 0x22 German, marked as
#                       forced captions, a cyan one not flagged forced
#                       (9-11 s, top); the palette spumux hands dvdauthor
#   episodes            a series: titles 1 (11 s, 440 Hz), 2 (13 s, 550 Hz)
#                       and 3 (12 s, 660 Hz), and title 4 playing all three,
#                       its cells theirs in a row; one title set, 352x288
#   codings-cut         codings with VTS_02_1.VOB cut inside title 2
#   hostile-*           one byte or command of a disc changed, as a scratch, a
#                       bad copy or a crafted download does to its navigation
#                       (the list at the end: the disc each comes from and
#                       what is changed where)
#   two-titles.iso      two-titles as a disc image (volume label IMAGE_DISC)
# Safe to run again: discs that exist are kept (the long one takes most of
# the first run). Prints nothing but errors; dvdauthor's output goes to
# build/discs/.work/author.log.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
discs="$root/build/discs"
work="$discs/.work"
log="$work/author.log"
mkdir -p "$work"
export VIDEO_FORMAT=PAL

# clip FILE SECONDS SIZE TONE [ffmpeg arguments...]: a PAL MPEG-2 program
# stream with one stereo track at the tone's frequency, AC-3 unless the
# arguments choose another coding.
clip() {
    local file="$1" seconds="$2" size="$3" tone="$4"
    shift 4
    [[ -s "$file" ]] && return 0
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds$video_filter" \
        -f lavfi -i "sine=frequency=$tone:sample_rate=48000:duration=$seconds" \
        -map 0:v -map 1:a -target pal-dvd -s "$size" -aspect 4:3 -ac 2 "$@" "$file.tmp.mpg" 2>>"$log"
    mv "$file.tmp.mpg" "$file"
}
video_filter=""

# author NAME XML: runs dvdauthor on the title sets of the XML into
# build/discs/NAME, unless that disc exists.
author() {
    local name="$1" xml="$2" disc="$discs/$1"
    [[ -f "$disc/VIDEO_TS/VIDEO_TS.IFO" ]] && return 0
    rm -rf "$disc" "$disc.tmp"
    echo "== $name" >>"$log"
    printf '%s\n' "$xml" >"$work/$name.xml"
    if ! (cd "$work" && dvdauthor -o "$disc.tmp" -x "$work/$name.xml") >>"$log" 2>&1; then
        echo "make-discs: dvdauthor failed for $name (log: $log)" >&2
        exit 1
    fi
    mv "$disc.tmp" "$disc"
}

# variant NAME FROM: a copy of disc FROM (files hard-linked) that the
# caller then damages; made again whenever FROM is newer.
variant() {
    local name="$1" from="$discs/$2"
    if [[ -d "$discs/$name" && "$discs/$name" -nt "$from/VIDEO_TS/VIDEO_TS.IFO" ]]; then
        return 1
    fi
    rm -rf "$discs/$name" "$discs/$name.tmp"
    cp -al "$from" "$discs/$name.tmp"
    return 0
}
# cut_file FILE BYTES: keeps the first bytes of a file, breaking its hard
# link so that the original stays whole.
cut_file() {
    local file="$1" bytes="$2" original="$1.orig"
    mv "$file" "$original"
    head -c "$bytes" "$original" >"$file"
    rm "$original"
}
finish_variant() { mv "$discs/$1.tmp" "$discs/$1"; touch "$discs/$1"; }

titleset() {  # titleset PGCS...: one title set of PAL 4:3 titles with English audio
    printf '<titleset><titles><video format="pal" aspect="4:3"/><audio lang="en"/>%s</titles></titleset>' "$*"
}

cd "$work"
clip a12.mpg 12 720x576 440
clip b20.mpg 20 720x576 660
clip c4.mpg 4 720x576 440
clip d14.mpg 14 720x576 440

author two-titles "<dvdauthor><vmgm/>$(titleset \
    '<pgc><vob file="a12.mpg" chapters="0,0:04,0:08"/></pgc>' \
    '<pgc><vob file="b20.mpg"/></pgc>')</dvdauthor>"

author two-sets "<dvdauthor><vmgm/>$(titleset '<pgc><vob file="a12.mpg"/></pgc>')$(titleset \
    '<pgc><vob file="c4.mpg"/></pgc>' '<pgc><vob file="d14.mpg"/></pgc>')</dvdauthor>"

# Two languages with different channel counts and tones, and a subpicture.
if [[ ! -f "$discs/languages/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    if [[ ! -s lang-sub.mpg ]]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=720x576:rate=25:duration=16" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=16" \
            -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=16" \
            -map 0:v -map 1:a -map 2:a -target pal-dvd -aspect 4:3 -ac:a:0 2 -ac:a:1 6 lang.mpg
        ffmpeg -nostdin -loglevel error -y \
            -f lavfi -i "color=c=white:s=160x40,drawbox=x=0:y=0:w=160:h=40:color=red:t=4" \
            -frames:v 1 -pix_fmt pal8 sub.png
        cat >sub.xml <<'EOF'
<subpictures format="PAL"><stream>
  <spu start="00:00:01.00" end="00:00:05.00" image="sub.png" xoffset="280" yoffset="480"/>
</stream></subpictures>
EOF
        spumux -s 0 sub.xml <lang.mpg >lang-sub.mpg.tmp 2>>"$log"
        mv lang-sub.mpg.tmp lang-sub.mpg
        rm -f lang.mpg
    fi
    author languages '<dvdauthor><vmgm/><titleset><titles><video format="pal" aspect="4:3"/>
        <audio lang="en"/><audio lang="fr"/><subpicture lang="de"/>
        <pgc><vob file="lang-sub.mpg" chapters="0,0:08"/></pgc></titles></titleset></dvdauthor>'
fi

# Captions: forced and normal ones in one subpicture stream, another stream
# beside it, each caption a box of its colour with a white border, placed
# apart; spumux hands dvdauthor the colours, which go into the IFO palette.
if [[ ! -f "$discs/spu-colours/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    if [[ ! -s spu-colours.mpg ]]; then
        ffmpeg -nostdin -loglevel error -y \
            -f lavfi -i "color=c=0x203080:s=720x576:r=25:d=8,drawbox=w=iw:h=ih:color=0x208030:t=fill:enable='gte(t,3.5)'" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" \
            -map 0:v -map 1:a -target pal-dvd -aspect 4:3 -ac 2 spu-colours-plain.mpg 2>>"$log"
        for colour in green:00ff00 magenta:ff00ff yellow:ffff00; do
            ffmpeg -nostdin -loglevel error -y \
                -f lavfi -i "color=c=0x${colour#*:}:s=152x32,format=rgb24,pad=160:40:4:4:white" \
                -frames:v 1 -pix_fmt pal8 "caption-${colour%%:*}.png" 2>>"$log"
        done
        cat >spu-colours-0.xml <<'XML'
<subpictures format="PAL"><stream>
  <spu start="00:00:01.00" end="00:00:03.00" image="caption-green.png" xoffset="280" yoffset="80" force="yes"/>
  <spu start="00:00:05.00" end="00:00:07.00" image="caption-magenta.png" xoffset="280" yoffset="460"/>
</stream></subpictures>
XML
        cat >spu-colours-1.xml <<'XML'
<subpictures format="PAL"><stream>
  <spu start="00:00:01.00" end="00:00:03.00" image="caption-yellow.png" xoffset="280" yoffset="270"/>
</stream></subpictures>
XML
        spumux -s 0 spu-colours-0.xml <spu-colours-plain.mpg >spu-colours-0.mpg 2>>"$log"
        spumux -s 1 spu-colours-1.xml <spu-colours-0.mpg >spu-colours.mpg.tmp 2>>"$log"
        mv spu-colours.mpg.tmp spu-colours.mpg
        rm -f spu-colours-plain.mpg spu-colours-0.mpg
    fi
    author spu-colours '<dvdauthor><vmgm/><titleset><titles><video format="pal" aspect="4:3"/>
        <audio lang="en"/><subpicture lang="en"/><subpicture lang="fr"/>
        <pgc><vob file="spu-colours.mpg" chapters="0,0:04"/></pgc></titles></titleset></dvdauthor>'
fi

# A title longer than one VOB file: dvdauthor splits the title set's video
# at 1 GiB. The source is one incompressible 32-second piece (9.6 Mb/s)
# joined 29 times by stream copy, so only the piece is encoded; the joined
# file is dropped once the disc is made.
if [[ ! -f "$discs/spanning/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    video_filter=",noise=alls=30:allf=t"
    clip piece.mpg 32 352x288 440 -b:v 9000k -minrate 9000k -maxrate 9000k -bufsize 1835k \
        -flags +cgop -sc_threshold 1000000000
    video_filter=""
    : >long.txt
    # Each piece lasts exactly 32 s (800 frames, 1000 AC-3 frames), so the
    # timestamps run on without a gap at the joins.
    for _ in $(seq 29); do printf "file 'piece.mpg'\nduration 32\n" >>long.txt; done
    ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i long.txt -map 0:v -map 0:a -c copy -f dvd long.mpg \
        2>>"$log"
    author spanning '<dvdauthor><vmgm/><titleset><titles><video format="pal" aspect="4:3"/><audio lang="en"/>
        <pgc><vob file="long.mpg" chapters="0,5:00,10:00,15:00"/></pgc></titles></titleset></dvdauthor>'
    rm -f long.mpg
fi
# A letterboxed film long enough to be sampled rather than read whole: an
# 8-second piece joined 12 times by stream copy.
if [[ ! -f "$discs/letterbox/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    video_filter=",gblur=sigma=1.2,scale=720:432,pad=720:576:0:72:black"
    clip letterbox-piece.mpg 8 720x576 440
    video_filter=""
    for _ in $(seq 12); do printf "file 'letterbox-piece.mpg'\nduration 8\n"; done >letterbox.txt
    ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i letterbox.txt -map 0:v -map 0:a -c copy -f dvd \
        letterbox.mpg 2>>"$log"
    author letterbox "<dvdauthor><vmgm/>$(titleset '<pgc><vob file="letterbox.mpg"/></pgc>')</dvdauthor>"
    rm -f letterbox.mpg
fi

printf 'KORVANE_LONG' >"$discs/spanning/.windows-label"
printf '4b4f4c47' >"$discs/spanning/.windows-serial"

# Each sound coding of DVD-Video in a title set of its own. DTS comes from
# the converter's experimental encoder.
clip ac3.mpg 11 352x288 440
clip mp2.mpg 11 352x288 550 -c:a mp2 -b:a 192k
clip lpcm.mpg 11 352x288 660 -c:a pcm_s16be
clip dts.mpg 11 352x288 770 -c:a dca -strict -2 -b:a 768k
onetitle() { titleset "<pgc><vob file=\"$1\"/></pgc>"; }
author codings "<dvdauthor><vmgm/>$(onetitle ac3.mpg)$(onetitle mp2.mpg)$(onetitle lpcm.mpg)$(onetitle dts.mpg)</dvdauthor>"

# Titles shaped as on bought discs, edited into dvdauthor's output.
if [[ ! -f "$discs/title-shapes/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    clip e16.mpg 16 352x288 440
    clip f30.mpg 30 352x288 660
    clip g4.mpg 4 352x288 880
    rm -rf "$discs/title-shapes.tmp"
    author title-shapes.tmp "<dvdauthor><vmgm/>$(titleset \
        '<pgc><vob file="e16.mpg" chapters="0,0:04"/></pgc>' \
        '<pgc><vob file="f30.mpg" chapters="0,0:15"/></pgc>' \
        '<pgc><vob file="g4.mpg"/></pgc>' '<pgc><vob file="g4.mpg"/></pgc>')</dvdauthor>"
    shaped="$discs/title-shapes.tmp/VIDEO_TS"
    python3 "$root/scripts/dvd-edit.py" zero-chain-time "$shaped" 1 2
    python3 "$root/scripts/dvd-edit.py" entry-program "$shaped" 1 3 1 2
    python3 "$root/scripts/dvd-edit.py" duplicate-title "$shaped" 4 2
    mv "$discs/title-shapes.tmp" "$discs/title-shapes"
fi

# Two angles interleaved as a seamless angle block: no Debian authoring tool
# writes one, so dvdauthor's cells are rearranged. The angles' clips differ
# in their tone alone, so that their VOBUs match one for one.
# (A disc whose cell address table spans each angle's units as one piece,
# as the edit wrote it before, is made again.)
[[ -f "$discs/angles/.unit-pieces" ]] || rm -rf "$discs/angles"
if [[ ! -f "$discs/angles/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    clip h4.mpg 4 352x288 440
    clip angle1.mpg 8 352x288 550
    clip angle2.mpg 8 352x288 660
    rm -rf "$discs/angles.tmp"
    author angles.tmp "<dvdauthor><vmgm/>$(titleset '<pgc><vob file="h4.mpg" chapters="0"/>'\
'<vob file="angle1.mpg" chapters="0"/><vob file="angle2.mpg"/><vob file="h4.mpg" chapters="0"/></pgc>')</dvdauthor>"
    python3 "$root/scripts/dvd-edit.py" interleave-angles "$discs/angles.tmp/VIDEO_TS" 1 1 1 2
    touch "$discs/angles.tmp/.unit-pieces"
    mv "$discs/angles.tmp" "$discs/angles"
fi

# A title whose cells end in stills and whose chain starts it again at its
# end, as the looping titles of bought discs do.
if [[ ! -f "$discs/loops/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    clip h4.mpg 4 352x288 440
    clip g4.mpg 4 352x288 880
    author loops "<dvdauthor><vmgm/>$(titleset '<pgc><vob file="h4.mpg" chapters="0" pause="inf"/>'\
'<vob file="g4.mpg" chapters="0" pause="3"/><post>jump title 1;</post></pgc>')</dvdauthor>"
fi

# Subtitles: two streams made by spumux, the palette given to dvdauthor
# (spumux's own colours left out, so that the title's palette is the one
# the captions show in).
if [[ ! -f "$discs/captions/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    if [[ ! -s captions.mpg ]]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=0x808080:s=720x576:r=25:d=66" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=66" \
            -map 0:v -map 1:a -target pal-dvd -aspect 4:3 -ac 2 -b:v 1500k captions-plain.mpg 2>>"$log"
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=white:s=200x60" -frames:v 1 -pix_fmt rgba \
            caption-box.png 2>>"$log"
        cat >captions-en.xml <<'EOF'
<subpictures format="PAL"><stream>
  <spu start="00:00:01.00" end="00:00:03.00" image="caption-box.png" xoffset="260" yoffset="100" force="yes"/>
  <spu start="00:00:05.00" end="00:00:07.00" image="caption-box.png" xoffset="260" yoffset="400"/>
</stream></subpictures>
EOF
        cat >captions-de.xml <<'EOF'
<subpictures format="PAL"><stream>
  <spu start="00:01:01.00" end="00:01:04.00" image="caption-box.png" xoffset="260" yoffset="400"/>
</stream></subpictures>
EOF
        spumux --nodvdauthor-data -s 0 captions-en.xml <captions-plain.mpg >captions-en.mpg 2>>"$log"
        spumux --nodvdauthor-data -s 1 captions-de.xml <captions-en.mpg >captions.mpg.tmp 2>>"$log"
        mv captions.mpg.tmp captions.mpg
        rm -f captions-plain.mpg captions-en.mpg
    fi
    for _ in $(seq 16); do echo 30c050; done >captions-palette.rgb
    author captions '<dvdauthor><vmgm/><titleset><titles><video format="pal" aspect="4:3"/>
        <audio lang="en"/><subpicture lang="en"/><subpicture lang="de"/>
        <pgc palette="captions-palette.rgb"><vob file="captions.mpg" chapters="0,0:04,0:08,1:00"/></pgc>
        </titles></titleset></dvdauthor>'
fi

# A widescreen film's captions: one in the picture, one in the bottom bar
# of its letterbox, in two streams that dvdauthor numbers differently in
# the fields of the 4:3 and the wide picture.
if [[ ! -f "$discs/widescreen/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    if [[ ! -s widescreen.mpg ]]; then
        ffmpeg -nostdin -loglevel error -y \
            -f lavfi -i "color=c=0x808080:s=720x436:r=25:d=12,pad=720:576:0:70:black" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
            -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=12" \
            -map 0:v -map 1:a -map 2:a -target pal-dvd -aspect 16:9 -ac 2 -b:v 3000k widescreen-plain.mpg 2>>"$log"
        for colour in green:00ff00 yellow:ffff00; do
            ffmpeg -nostdin -loglevel error -y \
                -f lavfi -i "color=c=0x${colour#*:}:s=152x32,format=rgb24,pad=160:40:4:4:white" \
                -frames:v 1 -pix_fmt pal8 "caption-${colour%%:*}.png" 2>>"$log"
        done
        cat >widescreen-0.xml <<'XML'
<subpictures format="PAL"><stream>
  <spu start="00:00:01.00" end="00:00:03.00" image="caption-green.png" xoffset="280" yoffset="150" force="yes"/>
</stream></subpictures>
XML
        cat >widescreen-1.xml <<'XML'
<subpictures format="PAL"><stream>
  <spu start="00:00:01.00" end="00:00:03.00" image="caption-yellow.png" xoffset="280" yoffset="520"/>
</stream></subpictures>
XML
        spumux -s 0 widescreen-0.xml <widescreen-plain.mpg >widescreen-0.mpg 2>>"$log"
        spumux -s 1 widescreen-1.xml <widescreen-0.mpg >widescreen.mpg.tmp 2>>"$log"
        mv widescreen.mpg.tmp widescreen.mpg
        rm -f widescreen-plain.mpg widescreen-0.mpg
    fi
    author widescreen '<dvdauthor><vmgm/><titleset><titles>
        <video format="pal" aspect="16:9" widescreen="nopanscan"/><audio lang="en"/><audio lang="de"/>
        <subpicture lang="en"/><subpicture lang="en" content="forced"/>
        <pgc><vob file="widescreen.mpg" chapters="0,0:04"/></pgc></titles></titleset></dvdauthor>'
fi

# A film's tracks as a file that keeps them all takes them: three sound
# tracks of two languages and three codings (one of them a commentary), and
# three subpicture streams, with forced captions both in a mixed stream and
# in a stream of their own. dvdauthor lists the sound streams AC-3, MPEG,
# LPCM, whatever their order in the clip.
if [[ ! -f "$discs/tracks/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    if [[ ! -s tracks.mpg ]]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=0x203080:s=720x576:r=25:d=12" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
            -f lavfi -i "sine=frequency=550:sample_rate=48000:duration=12" \
            -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=12" \
            -map 0:v -map 1:a -map 2:a -map 3:a -target pal-dvd -aspect 4:3 -ac 2 -b:v 1500k \
            -c:a:1 mp2 -b:a:1 192k -c:a:2 pcm_s16be tracks-plain.mpg 2>>"$log"
        for colour in green:00ff00 magenta:ff00ff yellow:ffff00 cyan:00ffff; do
            ffmpeg -nostdin -loglevel error -y \
                -f lavfi -i "color=c=0x${colour#*:}:s=152x32,format=rgb24,pad=160:40:4:4:white" \
                -frames:v 1 -pix_fmt pal8 "caption-${colour%%:*}.png" 2>>"$log"
        done
        cat >tracks-0.xml <<'XML'
<subpictures format="PAL"><stream>
  <spu start="00:00:01.00" end="00:00:03.00" image="caption-green.png" xoffset="280" yoffset="80" force="yes"/>
  <spu start="00:00:05.00" end="00:00:07.00" image="caption-magenta.png" xoffset="280" yoffset="460"/>
</stream></subpictures>
XML
        cat >tracks-1.xml <<'XML'
<subpictures format="PAL"><stream>
  <spu start="00:00:02.00" end="00:00:04.00" image="caption-yellow.png" xoffset="280" yoffset="270"/>
</stream></subpictures>
XML
        cat >tracks-2.xml <<'XML'
<subpictures format="PAL"><stream>
  <spu start="00:00:09.00" end="00:00:11.00" image="caption-cyan.png" xoffset="280" yoffset="80"/>
</stream></subpictures>
XML
        spumux -s 0 tracks-0.xml <tracks-plain.mpg >tracks-0.mpg 2>>"$log"
        spumux -s 1 tracks-1.xml <tracks-0.mpg >tracks-1.mpg 2>>"$log"
        spumux -s 2 tracks-2.xml <tracks-1.mpg >tracks.mpg.tmp 2>>"$log"
        mv tracks.mpg.tmp tracks.mpg
        rm -f tracks-plain.mpg tracks-0.mpg tracks-1.mpg
    fi
    author tracks '<dvdauthor><vmgm/><titleset><titles><video format="pal" aspect="4:3"/>
        <audio lang="en"/><audio lang="de"/><audio lang="en" content="comments1"/>
        <subpicture lang="en"/><subpicture lang="de"/><subpicture lang="de" content="forced"/>
        <pgc><vob file="tracks.mpg" chapters="0,0:04,0:08"/></pgc></titles></titleset></dvdauthor>'
fi

# A series disc: three episodes and a "play all" title chaining their cells,
# edited into a chain of three placeholder cells.
if [[ ! -f "$discs/episodes/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    clip k11.mpg 11 352x288 440
    clip k13.mpg 13 352x288 550
    clip k12.mpg 12 352x288 660
    clip g4.mpg 4 352x288 880
    rm -rf "$discs/episodes.tmp"
    author episodes.tmp "<dvdauthor><vmgm/>$(titleset \
        '<pgc><vob file="k11.mpg"/></pgc>' '<pgc><vob file="k13.mpg"/></pgc>' '<pgc><vob file="k12.mpg"/></pgc>' \
        '<pgc><vob file="g4.mpg" chapters="0"/><vob file="g4.mpg" chapters="0"/><vob file="g4.mpg" chapters="0"/></pgc>')</dvdauthor>"
    python3 "$root/scripts/dvd-edit.py" chain-titles "$discs/episodes.tmp/VIDEO_TS" 1 4 1 2 3
    mv "$discs/episodes.tmp" "$discs/episodes"
fi

# Damaged copies.
if variant bad-ifo-truncated two-titles; then
    for f in VIDEO_TS.IFO VIDEO_TS.BUP; do cut_file "$discs/bad-ifo-truncated.tmp/VIDEO_TS/$f" 1000; done
    finish_variant bad-ifo-truncated
fi
if variant bad-ifo-garbage two-titles; then
    for f in VIDEO_TS.IFO VIDEO_TS.BUP; do
        target="$discs/bad-ifo-garbage.tmp/VIDEO_TS/$f"
        size=$(stat -c %s "$target")
        rm "$target"
        head -c "$size" "$discs/two-titles/VIDEO_TS/VTS_01_1.VOB" >"$target"
        printf 'DVDVIDEO-VMG' | dd of="$target" conv=notrunc status=none
    done
    finish_variant bad-ifo-garbage
fi
if variant bad-vts-ifo two-sets; then
    for f in VTS_02_0.IFO VTS_02_0.BUP; do cut_file "$discs/bad-vts-ifo.tmp/VIDEO_TS/$f" 1000; done
    finish_variant bad-vts-ifo
fi
if variant no-ifo two-titles; then
    rm -f "$discs/no-ifo.tmp/VIDEO_TS/"*.IFO "$discs/no-ifo.tmp/VIDEO_TS/"*.BUP
    finish_variant no-ifo
fi
# (A disc cut where the scrambling check reads, as the 60% cut of before
# was, is made again.)
[[ -f "$discs/unreadable-vob/.cut-85" ]] || rm -rf "$discs/unreadable-vob"
if variant unreadable-vob two-titles; then
    vob="$discs/unreadable-vob.tmp/VIDEO_TS/VTS_01_1.VOB"
    # 85% of the file: title 1 (12 s) whole, title 2 (20 s) cut about 15 s
    # in, past the middle that the check before a job reads.
    cut_file "$vob" $(( $(stat -c %s "$vob") * 85 / 100 / 2048 * 2048 ))
    touch "$discs/unreadable-vob.tmp/.cut-85"
    finish_variant unreadable-vob
fi
if variant codings-cut codings; then
    # Title 2 (11 s) cut about 6.5 s in; the other title sets stay whole.
    vob="$discs/codings-cut.tmp/VIDEO_TS/VTS_02_1.VOB"
    cut_file "$vob" $(( $(stat -c %s "$vob") * 6 / 10 / 2048 * 2048 ))
    finish_variant codings-cut
fi
if variant scrambled two-titles; then
    # The edit writes the VOB in place: a copy of its own first.
    vob="$discs/scrambled.tmp/VIDEO_TS/VTS_01_1.VOB"
    cp "$vob" "$vob.copy" && mv "$vob.copy" "$vob"
    python3 "$root/scripts/dvd-edit.py" scramble "$discs/scrambled.tmp/VIDEO_TS" 1 2
    finish_variant scrambled
fi

# hostile NAME FROM FILE OFFSET HEX: disc FROM with the bytes HEX written at
# OFFSET of FILE (scripts/dvd-edit.py poke).
hostile() {
    if variant "hostile-$1" "$2"; then
        python3 "$root/scripts/dvd-edit.py" poke "$discs/hostile-$1.tmp/VIDEO_TS" "$3" "$4" "$5"
        finish_variant "hostile-$1"
    fi
}
# First Play's JumpTT made JumpVTS_PTT: a jump into a title's domain while
# no title set is open.
hostile first-play-title-set captions VIDEO_TS.IFO 0x4F5 05
# Links that go round without playing: First Play's command made LinkPGCN 0
# (a chain that is not there); the title's post command made LinkTailPGC
# (its own tail), LinkCN 0 and LinkPGN 0 (a cell and a program not there);
# made a link by sub-instruction 0 (nothing), after the chain's last cell.
hostile first-play-chain-0 captions VIDEO_TS.IFO 0x4F4 2004000000000000
hostile post-tail captions VTS_01_0.IFO 0x1104 200100000000000D
hostile post-cell-0 captions VTS_01_0.IFO 0x1104 2007000000000000
hostile post-program-0 captions VTS_01_0.IFO 0x1104 2006000000000000
hostile post-no-link episodes VTS_01_0.IFO 0x111C 70
# Navigation packs: a next-unit offset of 0 (title 2's pack at sector 502),
# a DSI substream byte damaged (not read), the PCI packet's length FF03
# (past the block), a DSI sector number of 0x7FFFFFFF.
hostile next-unit-0 two-titles VTS_01_1.VOB 0xFB543 00
hostile dsi-not-read captions VTS_01_1.VOB 0x15BC06 BF
hostile pci-length episodes VTS_01_1.VOB 0x7F402A FF
hostile nav-sector two-titles VTS_01_1.VOB 0xFB40B 7FFFFFFF

# A disc image of the kind disc-burning programs make.
if [[ ! -f "$discs/two-titles.iso" || "$discs/two-titles.iso" -ot "$discs/two-titles/VIDEO_TS/VIDEO_TS.IFO" ]]; then
    genisoimage -quiet -dvd-video -V IMAGE_DISC -o "$discs/two-titles.iso.tmp" "$discs/two-titles" 2>>"$log"
    mv "$discs/two-titles.iso.tmp" "$discs/two-titles.iso"
fi
