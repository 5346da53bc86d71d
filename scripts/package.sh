#!/bin/bash
# Makes dist/korvane-<version>-win32.zip from the 32-bit build: the three
# programs, the user guide, Korvane's licence and the converter's licence
# terms with where its source can be had. Prints the zip's path.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh >/dev/null
scripts/build.sh win32 >/dev/null

version="$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="korvane-$version"
stage="$root/build/package/$name"
rm -rf "$root/build/package"
mkdir -p "$stage" dist

cp build/win32/bin/korvane.exe build/win32/bin/ffmpeg.exe build/win32/bin/ffplay.exe "$stage/"
# Text files with Windows line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }
crlf packaging/README.txt "$stage/README.txt"
crlf LICENSE "$stage/LICENSE.txt"
crlf packaging/FFMPEG.txt "$stage/FFMPEG.txt"
crlf /usr/share/common-licenses/GPL-3 "$stage/FFMPEG-LICENSE.txt"

zip_file="$root/dist/$name-win32.zip"
rm -f "$zip_file"
(cd "$root/build/package" && zip -q -X -r "$zip_file" "$name")
echo "$zip_file"
