#!/bin/bash
# Builds the native sanitized fuzz drivers (tests/native/ifo_asan.cpp, and
# nav_asan.cpp beside it as OUT's folder's nav_asan) with the host's
# compilers, together with libdvdread and libdvdnav compiled for Linux from
# the same patched sources as the Windows DLLs:
#   build-asan.sh OUT DVDREAD_SOURCE DVDNAV_SOURCE
# Run by the 64-bit build (tests/DiscLibraries.cmake) when a source changes.
set -euo pipefail
out="$1" dvdread="$2" dvdnav="$3"
here="$(cd "$(dirname "$0")" && pwd)"
objects="$(dirname "$out")/objects"
rm -rf "$objects"
mkdir -p "$objects"
# Address and undefined-behaviour checks, each fatal; misaligned reads are
# left out (the IFO parser reads 16-bit fields at any offset, which x86
# does fine). Asserts off, as in the DLLs.
flags=(-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize=alignment
    -fno-sanitize-recover=all -DNDEBUG -DHAVE_CONFIG_H -D_GNU_SOURCE -I"$here"
    -I"$dvdread/src" -I"$dvdnav/src" -I"$dvdnav/src/dvdnav")
pids=()
compile() {  # compile LIBRARY SOURCE: into objects/LIBRARY-path_of_source.o
    local name="${2#*/src/}"
    name="${name//\//_}"
    nice gcc -std=gnu99 -w "${flags[@]}" -c "$2" -o "$objects/$1-${name%.c}.o" &
    pids+=($!)
    # Two at a time: the machine's cores are shared.
    if [[ ${#pids[@]} -ge 2 ]]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
}
for f in bitreader dvd_input dvd_reader dvd_udf ifo_read logger md5 nav_read; do compile dvdread "$dvdread/src/$f.c"; done
for f in dvdnav read_cache navigation highlight logger searching settings \
    vm/decoder vm/vm vm/play vm/getset vm/vmget vm/vmcmd; do compile dvdnav "$dvdnav/src/$f.c"; done
for pid in "${pids[@]}"; do wait "$pid"; done
# The sanitizer runtimes linked in: the 32-bit suite runs the drivers in the
# 32-bit Wine's root filesystem (scripts/wine32-root.sh), which has no
# compilers and so no libasan or libubsan.
nav="$(dirname "$out")/nav_asan"
nice g++ -std=c++17 -Wall -Wextra -Werror "${flags[@]}" "$here/ifo_asan.cpp" "$objects"/*.o -ldl \
    -static-libasan -static-libubsan -o "$out.tmp" &
nice g++ -std=c++17 -Wall -Wextra -Werror "${flags[@]}" "$here/nav_asan.cpp" "$objects"/*.o -ldl \
    -static-libasan -static-libubsan -o "$nav.tmp"
wait $!
mv "$nav.tmp" "$nav"
mv "$out.tmp" "$out"
