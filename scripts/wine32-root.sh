#!/bin/bash
# A 32-bit Wine of our own: a Debian 12 root filesystem made with
# debootstrap, with the i386 architecture added inside it and Debian's
# wine32 (and wine64), Xvfb, xdotool, ImageMagick, fonts and CMake
# installed there. The machine's own package set stays as it is: nothing
# i386 is added to it.
#
# The root filesystem is made once into the cache (~/.cache/korvane or
# $KORVANE_CACHE) under a name that carries a digest of its recipe, and is
# never changed afterwards: a command runs on a copy-on-write layer over it
# that is thrown away when the command ends. The command runs in mount,
# network and process namespaces of its own, so its Xvfb, its Wine server
# and its /tmp never meet the machine's; the source tree (with build/) and
# the cache are seen at their own paths, the cache read-only.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: scripts/wine32-root.sh prepare
       scripts/wine32-root.sh run [--] COMMAND [ARGUMENT...]
       scripts/wine32-root.sh probe
       scripts/wine32-root.sh --help

prepare  makes the root filesystem for the 32-bit Wine once into the cache
         (debootstrap of Debian 12, minbase, from the mirror apt uses; then
         the i386 architecture inside it and wine, wine32, wine64,
         libwine:i386, fonts, Xvfb, xdotool, x11-utils, ImageMagick, CMake);
         later calls only check it. Prints its folder.
run      prepares it, then runs COMMAND in it (as root, in namespaces of its
         own, with no network), in the current folder, with the source tree
         and the cache at their own paths. Changes to the root filesystem
         itself are thrown away when COMMAND ends. Exits with COMMAND's exit
         code.
probe    exits with 0 when this machine's kernel runs 32-bit x86 programs,
         which the 32-bit Wine needs; else prints why not (the kernel's own
         words where it said any) and exits with 1. Changes nothing.
Safe to run again. Needs root. Each step prints one line; the long output
goes to build/logs/wine32-root.log.
EOF
}

case "${1:-}" in
-h | --help) usage; exit 0 ;;
prepare | probe) [[ $# -eq 1 ]] || { usage >&2; exit 2; } ;;
run)
    shift
    [[ "${1:-}" == -- ]] && shift
    [[ $# -gt 0 ]] || { usage >&2; exit 2; }
    set -- run "$@"
    ;;
__inside) ;;
*) usage >&2; exit 2 ;;
esac

# Inside the new namespaces (the script calls itself): the root filesystem
# as the lower layer of an overlay on a private tmpfs, the kernel's file
# systems and the two shared folders mounted into it, then the command.
if [[ "$1" == __inside ]]; then
    root="$2" scratch="$3" tree="$4" cache="$5" workdir="$6"
    shift 6
    mount --make-rprivate /
    mount -t tmpfs -o mode=0755 korvane-wine32 "$scratch"
    mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
    new="$scratch/root"
    mount -t overlay korvane-wine32 -o "lowerdir=$root,upperdir=$scratch/upper,workdir=$scratch/work" "$new"
    mount -t proc proc "$new/proc"
    mount --rbind /dev "$new/dev"
    mount -t tmpfs -o mode=1777 shm "$new/dev/shm"
    mount --rbind /sys "$new/sys"
    mount -t tmpfs -o mode=1777 tmp "$new/tmp"
    mkdir -p "$new$tree" "$new$cache"
    mount --bind "$tree" "$new$tree"
    mount --bind "$cache" "$new$cache"
    mount -o remount,bind,ro "$new$cache"
    # Only what the command needs of the caller's environment.
    keep=(HOME=/root LANG="${LANG:-C.UTF-8}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        TERM="${TERM:-dumb}" KORVANE_CACHE="$cache")
    while IFS='=' read -r name _; do
        [[ "$name" == KORVANE_* && "$name" != KORVANE_CACHE ]] && keep+=("$name=${!name}")
    done < <(env)
    exec chroot "$new" /usr/bin/env -i "${keep[@]}" /bin/bash -c 'cd "$0" 2>/dev/null || cd /; exec "$@"' "$workdir" "$@"
fi

source "$(dirname "$0")/common.sh"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd -P)"
log="$KORVANE_LOGS/wine32-root.log"

[[ $(id -u) -eq 0 ]] || fail "the 32-bit Wine's root filesystem needs root (debootstrap, chroot, namespaces)"

# What goes into the root filesystem; a change of it makes a new cache entry.
# Besides Wine: Wine's own fonts and the X libraries it draws with (for both
# architectures), as the machine's Wine has them, so that windows look the
# same; what the suite and the main job run (Xvfb, xdotool, xdpyinfo,
# ImageMagick's convert, CMake's ctest, unzip).
suite=bookworm
x_libraries=(libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1 libxfixes3 libxxf86vm1)
packages=(wine wine32 wine64 libwine:i386 fonts-wine fonts-dejavu-core fonts-liberation
    "${x_libraries[@]}" "${x_libraries[@]/%/:i386}"
    xvfb xdotool x11-utils imagemagick cmake unzip procps)
recipe="$(printf 'recipe 1\nsuite %s\nvariant minbase\nno recommends\npackages %s\n' "$suite" "${packages[*]}")"
key="$(printf '%s\n' "$recipe" | sha256sum | cut -c1-12)"
root="$cache/wine32-root-$key"
stamp="$root/etc/korvane-wine32-root.recipe"

# The Debian mirror the machine's apt uses (one-line or deb822 sources).
debian_mirror() {
    local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources) url
    url="$(cat "${files[@]}" 2>/dev/null | awk -v suite="$suite" '
        /^[[:space:]]*#/ { next }
        $1 == "deb" && $0 ~ (" " suite "( |$)") { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }
        /^Types:/ { deb = ($0 ~ /[[:space:]]deb([[:space:]]|$)/); uri = "" }
        /^URIs:/ && deb { uri = $2 }
        /^Suites:/ && deb && uri != "" && $0 ~ ("[[:space:]]" suite "([[:space:]]|$)") { print uri; exit }')"
    printf '%s\n' "${url:-http://deb.debian.org/debian}"
}

# Whether this kernel runs 32-bit x86 code: a 96-byte i386 program that
# exits with 42.
runs_32bit_code() {
    local probe
    probe="$(mktemp /tmp/korvane-i386.XXXXXX)"
    printf '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
    chmod +x "$probe"
    local rc=0
    "$probe" 2>/dev/null || rc=$?
    rm -f "$probe"
    [[ $rc -eq 42 ]]
}

# Why not, in the kernel's own words where it said any.
why_no_32bit_code() {
    local said
    said="$(dmesg 2>/dev/null | grep -iE 'ia-?32 emulation|32-bit emulation' | head -1 | sed 's/^\[[^]]*\] *//' || true)"
    printf "this machine's kernel runs no 32-bit code (%s)\n" "${said:-an i386 program fails with "Exec format error"}"
}

# Runs a command in a root filesystem (being made or checked) with /proc
# and /dev mounted in a private mount namespace, gone with it.
in_new_root() {
    local dir="$1"
    shift
    unshare -m -p -f --kill-child /bin/bash -c '
        set -e
        mount --make-rprivate /
        mount -t proc proc "$0/proc"
        mount --rbind /dev "$0/dev"
        exec chroot "$0" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"' "$dir" "$@"
}

# The quick check of a finished root filesystem: its recipe, the programs
# the tests use, its 64-bit Wine loader running, and its 32-bit one where
# the kernel runs 32-bit code.
root_ok() {
    [[ -f "$stamp" && "$(cat "$stamp")" == "$recipe" ]] || return 1
    local f
    for f in usr/lib/wine/wine usr/lib/wine/wine64 usr/lib/wine/wineserver32 usr/lib/wine/wineserver64 \
        usr/bin/Xvfb usr/bin/xdotool usr/bin/xdpyinfo usr/bin/convert usr/bin/ctest usr/bin/unzip \
        usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll; do
        [[ -e "$root/$f" ]] || { echo "  missing /$f" >>"$log"; return 1; }
    done
    in_new_root "$root" /usr/lib/wine/wine64 --version >>"$log" 2>&1 || return 1
    runs_32bit_code || return 0
    in_new_root "$root" /usr/lib/wine/wine --version >>"$log" 2>&1
}

make_root() {
    local tmp="$root.tmp" mirror started
    mirror="$(debian_mirror)"
    started=$(date +%s)
    if ! command -v debootstrap >/dev/null; then
        step "installing debootstrap with apt"
        run_logged "$log" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap ||
            { run_logged "$log" apt-get update -qq && run_logged "$log" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap; } ||
            fail "cannot install debootstrap"
    fi
    rm -rf "$tmp"
    step "making a Debian 12 root filesystem with debootstrap (minbase, $mirror) in ${tmp/#$HOME/\~} (once; log: ${log#$KORVANE_ROOT/})"
    run_logged "$log" nice debootstrap --variant=minbase "$suite" "$tmp" "$mirror" ||
        fail "debootstrap failed"
    step "adding the i386 architecture inside it and installing Wine (wine, wine32, wine64, libwine:i386)," \
        "its fonts and X libraries, Xvfb, xdotool, x11-utils, ImageMagick, CMake, unzip"
    # The machine's name resolution, for apt inside.
    cp /etc/resolv.conf "$tmp/etc/resolv.conf"
    run_logged "$log" in_new_root "$tmp" /bin/sh -c '
        dpkg --add-architecture i386 &&
        apt-get update -qq &&
        nice apt-get install -y -qq --no-install-recommends "$@" &&
        apt-get clean && rm -rf /var/lib/apt/lists/*' sh "${packages[@]}" ||
        fail "installing the packages inside the root filesystem failed"
    chroot "$tmp" dpkg-query -W -f='${Package}:${Architecture} ${Version}\n' "${packages[@]%%:*}" \
        >"$tmp/etc/korvane-wine32-root.packages"
    printf '%s\n' "$recipe" >"$tmp/etc/korvane-wine32-root.recipe"
    mv "$tmp" "$root"
    step "the root filesystem took $(($(date +%s) - started)) s"
}

prepare() {
    root_ok && return 0
    # One maker at a time (other work trees share the cache); whoever waited
    # finds it made.
    exec 9>"$root.lock"
    flock 9
    if ! root_ok; then
        [[ -e "$root" ]] && fail "${root/#$HOME/\~} fails its check (see ${log#$KORVANE_ROOT/}); it is left as it is: remove it to make it again"
        make_root
        root_ok || fail "the new root filesystem fails its check (see ${log#$KORVANE_ROOT/})"
    fi
    exec 9>&-
}

case "$1" in
probe)
    runs_32bit_code || { why_no_32bit_code; exit 1; }
    ;;
prepare)
    step "checking the 32-bit Wine's root filesystem"
    prepare
    step "the 32-bit Wine's root filesystem is ready: ${root/#$HOME/\~}"
    ;;
run)
    shift
    prepare
    scratch="$(mktemp -d /tmp/korvane-wine32.XXXXXX)"
    rc=0
    unshare -m -n -p -f --kill-child "$KORVANE_ROOT/scripts/wine32-root.sh" __inside \
        "$root" "$scratch" "$KORVANE_ROOT" "$cache" "$PWD" "$@" || rc=$?
    rmdir "$scratch" 2>/dev/null || true
    exit $rc
    ;;
esac
