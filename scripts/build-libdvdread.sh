#!/bin/bash
# Cross-builds libdvdread (the disc structure reader) from Debian's source
# package with the project's mingw-w64 compilers, for the builds named
# (win64, win32; both when none is named):
#   build/libdvdread/win64/{bin/libdvdread-8.dll,lib/libdvdread.dll.a,include/dvdread/}
#   build/libdvdread/win32/...
#   build/libdvdread/COPYING          the library's licence, shipped with the DLL
# The source is fetched once into $KORVANE_CACHE/libdvdread-src. A build whose
# DLL is present is skipped, so running the script again costs nothing.
# Runs on a fresh Debian 12 machine as root; prints nothing but errors.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
out="$root/build/libdvdread"
log="$out/build.log"
src_cache="$cache/libdvdread-src"
apt_wait=(-o DPkg::Lock::Timeout=900)

# The builds asked for: win64, win32 or both (the default). With --check
# first, only tells by its exit code whether they are all built.
check=no
[[ "${1:-}" == --check ]] && { check=yes; shift; }
builds=("$@")
[[ ${#builds[@]} -eq 0 ]] && builds=(win64 win32)
all_built() {
    local b
    for b in "${builds[@]}"; do [[ -f "$out/$b/bin/libdvdread-8.dll" ]] || return 1; done
    [[ -f "$out/COPYING" ]]
}
all_built && exit 0
[[ $check == yes ]] && exit 1

mkdir -p "$out"
: > "$log"
fail() {
    echo "build-libdvdread: $1 (log: $log)" >&2
    exit 1
}

# Debian's source index for bookworm main, beside the binary one the
# machine already has. The lists are refreshed only when the entry is new
# or the source index has never been fetched.
ensure_sources() {
    local need_update=no
    if ! grep -rqs -E '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        # The same mirror as the machine's own bookworm entry.
        local uri
        uri="$(grep -hs -A3 -E '^Types:.*\bdeb\b' /etc/apt/sources.list.d/*.sources |
            sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)$/\1/p' | head -n1)"
        [[ -n "$uri" ]] || uri="$(sed -n 's/^deb[[:space:]]\+\([^[:space:]]*\/debian\)[[:space:]]\+bookworm[[:space:]].*/\1/p' \
            /etc/apt/sources.list 2>/dev/null | head -n1)"
        [[ -n "$uri" ]] || fail "no Debian bookworm entry in the apt sources to take the mirror from"
        printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$uri" > /etc/apt/sources.list.d/korvane-deb-src.sources
        need_update=yes
    fi
    compgen -G "/var/lib/apt/lists/*_source_Sources*" >/dev/null || need_update=yes
    if [[ $need_update == yes ]]; then
        apt-get "${apt_wait[@]}" update -qq >>"$log" 2>&1 || fail "apt-get update failed"
    fi
}

ensure_tools() {
    local missing=()
    for p in dpkg-dev make gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [[ ${#missing[@]} -gt 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get "${apt_wait[@]}" install -y -qq "${missing[@]}" >>"$log" 2>&1 ||
            fail "cannot install ${missing[*]}"
    fi
}

# The unpacked source tree, fetched and extracted once.
fetch_source() {
    local tree
    tree="$(find "$src_cache" -mindepth 1 -maxdepth 1 -type d -name 'libdvdread-*' 2>/dev/null | head -n 1)"
    if [[ -n "$tree" && -f "$tree/configure" ]]; then
        echo "$tree"
        return 0
    fi
    ensure_sources
    rm -rf "$src_cache" "$src_cache.tmp"
    mkdir -p "$src_cache.tmp"
    (cd "$src_cache.tmp" && apt-get "${apt_wait[@]}" source -qq libdvdread >>"$log" 2>&1) ||
        fail "apt-get source libdvdread failed"
    mv "$src_cache.tmp" "$src_cache"
    tree="$(find "$src_cache" -mindepth 1 -maxdepth 1 -type d -name 'libdvdread-*' | head -n 1)"
    [[ -n "$tree" && -f "$tree/configure" ]] || fail "no configure script in the libdvdread source"
    echo "$tree"
}

build_one() {  # build_one NAME HOST
    local name="$1" host="$2" tree="$3"
    local prefix="$out/$name" work="$out/work-$name"
    [[ -f "$prefix/bin/libdvdread-8.dll" ]] && return 0
    rm -rf "$prefix" "$work"
    mkdir -p "$work"
    echo "== $name ($host)" >>"$log"
    # Out-of-tree build, so one unpacked source serves both.
    (
        cd "$work"
        PKG_CONFIG_LIBDIR=/nonexistent CC="$host-gcc-posix" AR="$host-ar" RANLIB="$host-ranlib" \
            "$tree/configure" --host="$host" --prefix="$prefix" --enable-shared --disable-static \
            --disable-apidoc --without-libdvdcss
        make -j"$(nproc)" LDFLAGS="-no-undefined -static-libgcc"
        make install
    ) >>"$log" 2>&1 || fail "libdvdread build for $name failed"
    [[ -f "$prefix/bin/libdvdread-8.dll" ]] || fail "libdvdread build for $name made no libdvdread-8.dll"
    rm -rf "$work"
}

ensure_tools
tree="$(fetch_source)"
for b in "${builds[@]}"; do
    case "$b" in
    win64) build_one win64 x86_64-w64-mingw32 "$tree" ;;
    win32) build_one win32 i686-w64-mingw32 "$tree" ;;
    *) fail "unknown build $b" ;;
    esac
done
cp "$tree/COPYING" "$out/COPYING"
