#!/bin/bash
# Fetches libdvdread's source (the disc structure reader) from Debian's
# source package into a cache outside the source tree, once, and prints the
# unpacked tree's path; the builds compile it into libdvdread-8.dll
# (cmake/libdvdread.cmake). Prints one line when it has to fetch, else
# nothing but the path and errors. Runs as root after scripts/setup.sh
# (dpkg-dev unpacks the source); scripts/debian-source.sh adds a source
# entry for bookworm main when the machine has none.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/debian-source.sh"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
src_cache="$cache/libdvdread-src"
log="$KORVANE_LOGS/libdvdread-source.log"

unpacked() { find "$src_cache" -mindepth 1 -maxdepth 1 -type d -name 'libdvdread-*' 2>/dev/null | head -n 1 || true; }

tree="$(unpacked)"
if [[ -n "$tree" && -f "$tree/src/dvd_reader.c" ]]; then
    echo "$tree"
    exit 0
fi

: >"$log"
step "fetching libdvdread's source with apt-get source into $cache" >&2

debian_source_index "$log"

rm -rf "$src_cache" "$src_cache.tmp"
mkdir -p "$src_cache.tmp"
(cd "$src_cache.tmp" && apt-get "${apt_wait[@]}" source -qq libdvdread >>"$log" 2>&1) ||
    fail "apt-get source libdvdread failed (log: $log)"
mv "$src_cache.tmp" "$src_cache"
tree="$(unpacked)"
[[ -n "$tree" && -f "$tree/src/dvd_reader.c" ]] || fail "no src/dvd_reader.c in the libdvdread source (log: $log)"
echo "$tree"
