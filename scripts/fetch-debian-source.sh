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
set -euo pipefail
source "$(dirname "$0")/common.sh"
package="$1"
check="$2"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
src_cache="$cache/$package-src"
log="$KORVANE_LOGS/$package-source.log"
apt_wait=(-o DPkg::Lock::Timeout=900)

unpacked() { find "$src_cache" -mindepth 1 -maxdepth 1 -type d -name "$package-*" 2>/dev/null | head -n 1 || true; }

tree="$(unpacked)"
if [[ -n "$tree" && -f "$tree/$check" ]]; then
    echo "$tree"
    exit 0
fi

: >"$log"
step "fetching $package's source with apt-get source into $cache" >&2

# Debian's source index for bookworm main, beside the binary one the
# machine already has. The lists are refreshed only when the entry is new
# or the source index has never been fetched.
need_update=no
if ! grep -rqs -E '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The same mirror as the machine's own bookworm entry.
    uri="$(grep -hs -A3 -E '^Types:.*\bdeb\b' /etc/apt/sources.list.d/*.sources |
        sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)$/\1/p' | head -n1)"
    [[ -n "$uri" ]] || uri="$(sed -n 's/^deb[[:space:]]\+\([^[:space:]]*\/debian\)[[:space:]]\+bookworm[[:space:]].*/\1/p' \
        /etc/apt/sources.list 2>/dev/null | head -n1)"
    [[ -n "$uri" ]] || fail "no Debian bookworm entry in the apt sources to take the mirror from (log: $log)"
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" >/etc/apt/sources.list.d/korvane-deb-src.sources
    need_update=yes
fi
compgen -G "/var/lib/apt/lists/*_source_Sources*" >/dev/null || need_update=yes
if [[ $need_update == yes ]]; then
    apt-get "${apt_wait[@]}" update -qq >>"$log" 2>&1 || fail "apt-get update failed (log: $log)"
fi

rm -rf "$src_cache" "$src_cache.tmp"
mkdir -p "$src_cache.tmp"
(cd "$src_cache.tmp" && apt-get "${apt_wait[@]}" source -qq "$package" >>"$log" 2>&1) ||
    fail "apt-get source $package failed (log: $log)"
mv "$src_cache.tmp" "$src_cache"
tree="$(unpacked)"
[[ -n "$tree" && -f "$tree/$check" ]] || fail "no $check in the $package source (log: $log)"
echo "$tree"
