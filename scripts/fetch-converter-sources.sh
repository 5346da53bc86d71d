#!/bin/bash
# Fetches the converter's sources, Debian's source packages of FFmpeg, x264,
# x265 and LAME at the versions pinned in converter/sources.txt, with apt-get
# source into a cache outside the source tree, once. Every file downloaded
# (.dsc, tarballs, signature) must match its SHA-256 in
# converter/sources.sha256, else the script fails and keeps nothing; the
# checked packages are then unpacked with their Debian patches applied.
# Prints one "PACKAGE TREE" line per package (the unpacked tree's path), one
# step line when it has to fetch, else nothing but errors. The cached trees
# are never changed: scripts/build-converter.sh builds them out of tree.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/debian-source.sh"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
log="$KORVANE_LOGS/converter-sources.log"
sums="$KORVANE_ROOT/converter/sources.sha256"

# package version lines, comments and blank lines left out
mapfile -t pins < <(sed 's/#.*//; /^[[:space:]]*$/d' "$KORVANE_ROOT/converter/sources.txt")
[[ ${#pins[@]} -gt 0 ]] || fail "no pinned source in converter/sources.txt"

# The unpacked tree of a package: PACKAGE-UPSTREAM, the version without its
# epoch and Debian revision, as dpkg-source names it.
tree_of() {
    local package="$1" version="$2" upstream
    upstream="${version#*:}"
    upstream="${upstream%-*}"
    printf '%s/converter-src/%s_%s/%s-%s\n' "$cache" "$package" "${version#*:}" "$package" "$upstream"
}

missing=()
for pin in "${pins[@]}"; do
    read -r package version <<<"$pin"
    [[ -d "$(tree_of "$package" "$version")/debian" ]] || missing+=("$package=$version")
done

if [[ ${#missing[@]} -gt 0 ]]; then
    : >"$log"
    step "fetching the converter's sources (${missing[*]}) with apt-get source into $cache" >&2
    debian_source_index "$log"
    for pin in "${missing[@]}"; do
        package="${pin%%=*}"
        version="${pin#*=}"
        dir="$(dirname "$(tree_of "$package" "$version")")"
        rm -rf "$dir" "$dir.tmp"
        mkdir -p "$dir.tmp"
        # A source index older than the pinned version is refreshed once.
        if ! (cd "$dir.tmp" && apt-get "${apt_wait[@]}" source --download-only -qq "$pin" >>"$log" 2>&1); then
            apt-get "${apt_wait[@]}" update -qq >>"$log" 2>&1 || fail "apt-get update failed (log: $log)"
            (cd "$dir.tmp" && apt-get "${apt_wait[@]}" source --download-only -qq "$pin" >>"$log" 2>&1) ||
                fail "apt-get source $pin failed; the versions the mirror has: $(apt-cache showsrc "$package" 2>/dev/null |
                    sed -n 's/^Version: //p' | tr '\n' ' ')(log: $log)"
        fi
        # Each file must be listed with its digest; any other file is refused.
        for file in "$dir.tmp"/*; do
            base="$(basename "$file")"
            expected="$(awk -v f="$base" '$2 == f { print $1 }' "$sums")"
            actual="$(sha256sum "$file" | cut -d' ' -f1)"
            if [[ -z "$expected" || "$expected" != "$actual" ]]; then
                rm -rf "$dir.tmp"
                fail "$base: ${expected:+SHA-256 $actual differs from the pinned $expected}${expected:-not listed in converter/sources.sha256}; refused"
            fi
        done
        dsc="$(compgen -G "$dir.tmp/*.dsc")" || fail "no .dsc for $pin (log: $log)"
        (cd "$dir.tmp" && dpkg-source -x "$(basename "$dsc")" >>"$log" 2>&1) ||
            fail "dpkg-source could not unpack $pin (log: $log)"
        mv "$dir.tmp" "$dir"
    done
fi

for pin in "${pins[@]}"; do
    read -r package version <<<"$pin"
    tree="$(tree_of "$package" "$version")"
    [[ -d "$tree/debian" ]] || fail "no unpacked tree for $package $version at $tree (log: $log)"
    printf '%s %s\n' "$package" "$tree"
done
