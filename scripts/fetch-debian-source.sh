#!/bin/bash
# Fetches a Debian source package of bookworm main (the disc reader's
# libraries) with apt-get source into a cache outside the source tree, once,
# and prints the unpacked tree's path:
#   scripts/fetch-debian-source.sh PACKAGE FILE
# FILE is a file the unpacked tree must hold (src/dvd_reader.c). The tree
# lands in $KORVANE_CACHE/PACKAGE-src/PACKAGE-<version>; the builds patch a
# copy of it in their own build tree and never change it here. Prints one
# line when it has to fetch, else nothing but the path and errors. Runs as
# root after scripts/setup.sh (dpkg-dev unpacks the source): it adds a
# source entry for bookworm main when the machine has none.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/debian-source.sh"
package="$1"
check="$2"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
src_cache="$cache/$package-src"
log="$KORVANE_LOGS/$package-source.log"

unpacked() { find "$src_cache" -mindepth 1 -maxdepth 1 -type d -name "$package-*" 2>/dev/null | head -n 1 || true; }

tree="$(unpacked)"
if [[ -n "$tree" && -f "$tree/$check" ]]; then
    echo "$tree"
    exit 0
fi

: >"$log"
step "fetching $package's source with apt-get source into $cache" >&2

debian_source_index "$log"

rm -rf "$src_cache" "$src_cache.tmp"
mkdir -p "$src_cache.tmp"
(cd "$src_cache.tmp" && apt-get "${apt_wait[@]}" source -qq "$package" >>"$log" 2>&1) ||
    fail "apt-get source $package failed (log: $log)"
mv "$src_cache.tmp" "$src_cache"
tree="$(unpacked)"
[[ -n "$tree" && -f "$tree/$check" ]] || fail "no $check in the $package source (log: $log)"
echo "$tree"
