#!/bin/bash
# Makes dist/korvane-<version>-win32.zip from the 32-bit build: the three
# programs and the disc libraries' DLLs, the user guide, Korvane's licence,
# the converter's and the disc libraries' licence terms with where their
# source can be had, and our patches to the disc libraries. Prints the
# zip's path.
# Sets up and builds only when the command that calls it has not already.
set -euo pipefail
source "$(dirname "$0")/common.sh"
korvane_setup
korvane_build win32

version="$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="korvane-$version"
stage="$KORVANE_ROOT/build/package/$name"
rm -rf "$KORVANE_ROOT/build/package"
mkdir -p "$stage" dist

cp build/win32/bin/korvane.exe build/win32/bin/ffmpeg.exe build/win32/bin/ffplay.exe \
    build/win32/bin/libdvdread-8.dll build/win32/bin/libdvdnav-*.dll "$stage/"
# Text files with Windows line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }
crlf packaging/README.txt "$stage/README.txt"
crlf LICENSE "$stage/LICENSE.txt"
crlf packaging/FFMPEG.txt "$stage/FFMPEG.txt"
crlf /usr/share/common-licenses/GPL-3 "$stage/FFMPEG-LICENSE.txt"
cat packaging/LIBDVDREAD.txt "$(scripts/fetch-libdvdread.sh)/COPYING" > "$stage/LIBDVDREAD-LICENSE.txt.tmp"
crlf "$stage/LIBDVDREAD-LICENSE.txt.tmp" "$stage/LIBDVDREAD-LICENSE.txt"
rm "$stage/LIBDVDREAD-LICENSE.txt.tmp"
cat packaging/LIBDVDNAV.txt "$(scripts/fetch-libdvdnav.sh)/COPYING" > "$stage/LIBDVDNAV-LICENSE.txt.tmp"
crlf "$stage/LIBDVDNAV-LICENSE.txt.tmp" "$stage/LIBDVDNAV-LICENSE.txt"
rm "$stage/LIBDVDNAV-LICENSE.txt.tmp"
# The changes our build makes to the disc libraries, which their licence
# terms name.
for library in libdvdread libdvdnav; do
    mkdir -p "$stage/patches/$library"
    cp cmake/patches/$library/*.patch "$stage/patches/$library/"
done

zip_file="$KORVANE_ROOT/dist/$name-win32.zip"
rm -f "$zip_file"
(cd "$KORVANE_ROOT/build/package" && zip -q -X -r "$zip_file" "$name")
echo "$zip_file"
