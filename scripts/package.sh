#!/bin/bash
# Makes the two packages, dist/korvane-<version>-win32.zip from the 32-bit
# build and dist/korvane-<version>-win64.zip from the 64-bit one, each with
# its SHA-256 beside it (<zip>.sha256): the four programs and the disc
# libraries' DLLs, the user guide, Korvane's licence, the converter's and
# the disc libraries' licence terms with where their source can be had, and
# our patches to the disc libraries and to FFmpeg. Prints the zips' paths. Sets up and
# builds only when the command that calls it has not already.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
korvane_setup
korvane_build win32 win64

version="$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="korvane-$version"
rm -rf "$KORVANE_ROOT/build/package"
mkdir -p dist

declare -A tree
while read -r package path; do tree[$package]="$path"; done < <(scripts/fetch-converter-sources.sh)
declare -A converter
while read -r b prefix; do converter[$b]="$prefix"; done < <(scripts/build-converter.sh win32 win64)
pinned() { sed -n "s/^$1[[:space:]]\+\([^[:space:]]\+\).*/\1/p" converter/sources.txt; }
# A Debian version as snapshot.debian.org writes it in its addresses.
url_version() { sed 's/:/%3A/g; s/+/%2B/g' <<<"$1"; }

# The time every file in the zips gets: the commit's, or SOURCE_DATE_EPOCH.
source_time="${SOURCE_DATE_EPOCH:-$(git -C "$KORVANE_ROOT" log -1 --format=%ct 2>/dev/null || echo 1704067200)}"

# Text files with Windows line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }

for b in win32 win64; do
    stage="$KORVANE_ROOT/build/package/$b/$name"
    mkdir -p "$stage"
    cp "build/$b/bin/korvane.exe" "build/$b/bin/korvane-cli.exe" "build/$b/bin/ffmpeg.exe" "build/$b/bin/ffplay.exe" \
        "build/$b/bin/libdvdread-8.dll" "build/$b/bin/"libdvdnav-*.dll "$stage/"
    crlf packaging/README.txt "$stage/README.txt"
    crlf LICENSE "$stage/LICENSE.txt"

    bits="32-bit"
    [[ $b == win64 ]] && bits="64-bit"
    shown="$(sed -n 's/^#define FFMPEG_VERSION "\(.*\)"$/\1/p' "${converter[$b]}/include/libavutil/ffversion.h")"
    {
        sed -e "s|@BITS@|$bits|" -e "s|@FFMPEG_SHOWN@|$shown|" \
            -e "s|@FFMPEG_VERSION@|$(pinned ffmpeg)|g" -e "s|@X264_VERSION@|$(pinned x264)|g" \
            -e "s|@LAME_VERSION@|$(pinned lame)|g" -e "s|@X265_VERSION@|$(pinned x265)|g" \
            -e "s|@FFMPEG_VERSION_URL@|$(url_version "$(pinned ffmpeg)")|" \
            -e "s|@X264_VERSION_URL@|$(url_version "$(pinned x264)")|" \
            -e "s|@LAME_VERSION_URL@|$(url_version "$(pinned lame)")|" \
            -e "s|@X265_VERSION_URL@|$(url_version "$(pinned x265)")|" packaging/FFMPEG.txt
        # The build's settings (which name no folder of the machine).
        cat "${converter[$b]}/build-settings.txt"
    } >"$stage/FFMPEG.txt.tmp"
    crlf "$stage/FFMPEG.txt.tmp" "$stage/FFMPEG.txt"
    crlf "${tree[ffmpeg]}/COPYING.GPLv3" "$stage/FFMPEG-LICENSE.txt"
    crlf "${tree[x264]}/COPYING" "$stage/X264-LICENSE.txt"
    crlf "${tree[lame]}/COPYING" "$stage/LAME-LICENSE.txt"
    crlf "${tree[x265]}/COPYING" "$stage/X265-LICENSE.txt"
    cat packaging/LIBDVDREAD.txt "$(scripts/fetch-libdvdread.sh)/COPYING" > "$stage/LIBDVDREAD-LICENSE.txt.tmp"
    sed -i "s|built for 32-bit Windows|built for $bits Windows|" "$stage/LIBDVDREAD-LICENSE.txt.tmp"
    crlf "$stage/LIBDVDREAD-LICENSE.txt.tmp" "$stage/LIBDVDREAD-LICENSE.txt"
    cat packaging/LIBDVDNAV.txt "$(scripts/fetch-libdvdnav.sh)/COPYING" > "$stage/LIBDVDNAV-LICENSE.txt.tmp"
    sed -i "s|built for 32-bit Windows|built for $bits Windows|" "$stage/LIBDVDNAV-LICENSE.txt.tmp"
    crlf "$stage/LIBDVDNAV-LICENSE.txt.tmp" "$stage/LIBDVDNAV-LICENSE.txt"
    rm "$stage"/*.tmp
    # The changes our build makes to the disc libraries and to the
    # converter's FFmpeg, which their licence terms name.
    for library in libdvdread libdvdnav; do
        mkdir -p "$stage/patches/$library"
        cp cmake/patches/$library/*.patch "$stage/patches/$library/"
    done
    mkdir -p "$stage/patches/ffmpeg"
    cp converter/patches/ffmpeg/*.patch "$stage/patches/ffmpeg/"

    # The same files give the same zip: one time for every file (the
    # commit's), the files in name order, no folder entries, no extra fields
    # (owner, Unix times), the same permissions.
    zip_file="$KORVANE_ROOT/dist/$name-$b.zip"
    rm -f "$zip_file" "$zip_file.sha256"
    find "$stage" -type f -exec chmod 0644 {} +
    find "$stage" -exec touch -h -d "@$source_time" {} +
    (cd "$(dirname "$stage")" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$zip_file" -@)
    (cd dist && sha256sum "$(basename "$zip_file")" >"$(basename "$zip_file").sha256")
    echo "$zip_file"
done
