#!/bin/bash
# Builds the converter Korvane ships: a static ffmpeg.exe with x264, x265 and
# LAME linked in, cross-compiled from Debian's source packages (fetched and
# checked by scripts/fetch-converter-sources.sh) with the posix mingw-w64
# toolchains, assembly on (nasm), licence GPL version 3 (--enable-gpl
# --enable-version3), FFmpeg holding only the components listed in
# converter/components.txt and changed by our patches in
# converter/patches/ffmpeg (each saying what it does; applied to a copy of
# its source).
#
#   scripts/build-converter.sh [win32] [win64]     (default: both)
#
# Each build goes into a prefix in the cache,
#   $KORVANE_CACHE/converter-<build>-<key>/{bin/ffmpeg.exe,lib,include}
# with the static libraries (libavcodec, libavformat, libavfilter, libavutil,
# libswscale, libswresample, libx264, libx265, libmp3lame) and their headers
# for the programs that link them. Only what the converter uses is built:
# x264's 8-bit 4:2:0 library, x265's 8-bit library, LAME's library, none of
# their programs. The libraries are built side by side, each into a cache
# entry of its own, converter-<library>-<build>-<key>, and FFmpeg starts once
# the three are there; with both builds asked for, both are built side by
# side, all sharing one pool of nproc jobs. Each key is a digest of the
# piece's pinned version, its options, the compilers and tools, and (for
# FFmpeg) the component list, the patches and the libraries' keys, so a change to any of
# them builds anew what it touches and an unchanged piece is built once.
#
# The same sources, options and toolchain give the same bytes wherever they
# are built: no link time in the programs, the build's folders kept out of
# them (file-prefix maps, and FFmpeg's configuration string written with
# placeholders), and ffmpeg.exe checked to hold none of those folders.
#
# Prints "BUILD PREFIX" per build, one line per piece it builds (its time
# and processor time), else nothing but errors; each piece's compiler output
# goes to build/logs/converter-<build>-<piece>.log. Builds niced; one build
# of a piece at a time on the machine (a lock beside its cache entry).
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
mkdir -p "$cache"
script="$KORVANE_ROOT/scripts/build-converter.sh"
# x265 first: it takes longest.
pieces=(x265 x264 lame ffmpeg)

piece_mode=()
if [[ "${1:-}" == __piece ]]; then piece_mode=("$2" "$3"); shift 3; fi
builds=("$@")
[[ ${#builds[@]} -eq 0 ]] && builds=(win32 win64)

declare -A tree
while read -r package path; do tree[$package]="$path"; done < <("$KORVANE_ROOT/scripts/fetch-converter-sources.sh")
for p in "${pieces[@]}"; do [[ -n "${tree[$p]:-}" ]] || fail "no source tree for $p"; done
version_of() { sed -n "s/^$1[[:space:]]\+\([^[:space:]]\+\).*/\1/p" "$KORVANE_ROOT/converter/sources.txt"; }

# FFmpeg's component options from the list: --enable-KIND=NAME,NAME,...
component_options() {
    sed 's/#.*//' "$KORVANE_ROOT/converter/components.txt" | awk '
        NF >= 2 { for (i = 2; i <= NF; i++) names[$1] = names[$1] (names[$1] == "" ? "" : ",") $i }
        NF == 1 { print "converter/components.txt: a kind without names: " $1 > "/dev/stderr"; bad = 1 }
        END { if (bad) exit 1; for (k in names) print "--enable-" k "=" names[k] }' | sort
}
options="$(component_options)" || fail "converter/components.txt cannot be read"
mapfile -t components <<<"$options"
[[ -n "$options" ]] || fail "no components in converter/components.txt"

# The settings of one build: its pieces' options, settings texts (which hold
# no path of this machine: {source} and {build} stand for the piece's source
# and build folders) and cache entries, in associative arrays by piece.
declare -A name settings entry
settings_of() {
    local b="$1"
    case "$b" in
    win32) host=i686-w64-mingw32; arch=x86; processor=i686; link_extra=() ;;
    win64) host=x86_64-w64-mingw32; arch=x86_64; processor=x86_64; link_extra=(-Wl,--high-entropy-va) ;;
    *) fail "unknown build $b" ;;
    esac
    cc="$host-gcc-posix"
    command -v "$cc" >/dev/null || fail "no $cc (scripts/setup.sh installs it)"
    # The programs' link: static, ASLR and DEP, no link time in the header.
    ldflags=(-static -Wl,--dynamicbase -Wl,--nxcompat "${link_extra[@]}" -Wl,--no-insert-timestamp)
    # FFmpeg's programs stripped by the link (-s): its own strip step would
    # write the time of stripping into ffmpeg.exe.
    local toolchain
    toolchain="$(printf '%s\n' "$($cc --version | head -1)" "$(nasm -v)")"
    # Source paths (in assertions) and build paths kept out of the objects
    # (x264 names its sources by their path relative to its build folder).
    neutral() { printf '%s' "-ffile-prefix-map={source}=$1 -ffile-prefix-map={build}=."; }

    x264_options=(--host="$host" --cross-prefix="$host-" --enable-static --disable-cli --disable-opencl
        --enable-win32thread --bit-depth=8 --chroma-format=420 --disable-interlaced --disable-avs
        --disable-swscale --disable-lavf --disable-ffms --disable-gpac --disable-lsmash --disable-bashcompletion
        --extra-cflags="$(neutral x264) -ffile-prefix-map={relative-source}=x264")
    lame_options=(--host="$host" --enable-static --disable-shared --disable-frontend --disable-decoder
        --disable-gtktest --disable-dependency-tracking CC="$cc" CFLAGS="-O2 $(neutral lame)")
    x265_options=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$processor"
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$host-g++-posix" -DCMAKE_RC_COMPILER="$host-windres"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
        -DENABLE_SHARED=OFF -DENABLE_CLI=OFF -DHIGH_BIT_DEPTH=OFF
        -DENABLE_ASSEMBLY=ON -DENABLE_HDR10_PLUS=OFF -DENABLE_LIBNUMA=OFF
        -DCMAKE_CXX_FLAGS="$(neutral x265)" -DCMAKE_C_FLAGS="$(neutral x265)")
    ffmpeg_options=(--enable-cross-compile --target-os=mingw32 --arch="$arch" --cross-prefix="$host-"
        --cc="$cc" --pkg-config=pkg-config --pkg-config-flags=--static
        --enable-gpl --enable-version3 --enable-static --disable-shared
        --disable-autodetect --enable-w32threads --disable-network
        --disable-doc --disable-debug --disable-ffplay --disable-ffprobe --disable-avdevice --disable-postproc
        --optflags=-O2 --disable-stripping
        --disable-everything "${components[@]}" --enable-libx264 --enable-libx265 --enable-libmp3lame
        --extra-version="$(version_of ffmpeg | sed 's/^[^-]*-//')"
        --extra-cflags="-I{prefix}/include $(neutral ffmpeg)" --extra-ldflags="-L{prefix}/lib"
        --extra-ldexeflags="${ldflags[*]} -s")

    name=([x264]="x264 $(version_of x264)" [lame]="LAME $(version_of lame)" [x265]="x265 $(version_of x265)"
        [ffmpeg]="FFmpeg $(version_of ffmpeg)")
    settings=([x264]="$(printf '%s\n' "${name[x264]}" "$toolchain" "x264: ${x264_options[*]}")"
        [lame]="$(printf '%s\n' "${name[lame]}" "$toolchain" "lame: ${lame_options[*]}")"
        [x265]="$(printf '%s\n' "${name[x265]}" "$toolchain" "$(cmake --version | head -1)" "x265: ${x265_options[*]}")")
    # Our patches to FFmpeg (converter/patches/ffmpeg, each saying what it
    # does), by their digests: a changed or added patch builds anew.
    local patches
    patches="$(cd "$KORVANE_ROOT/converter/patches/ffmpeg" && sha256sum -- *.patch)"
    settings[ffmpeg]="$(printf '%s\n' "${settings[x264]}" "${settings[lame]}" "${settings[x265]}" \
        "${name[ffmpeg]}" "ffmpeg: ${ffmpeg_options[*]}" "ffmpeg patches:" "$patches")"
    local p
    for p in x264 lame x265; do
        entry[$p]="$cache/converter-$p-$b-$(printf '%s\n' "${settings[$p]}" | sha256sum | cut -c1-12)"
    done
    entry[ffmpeg]="$cache/converter-$b-$(printf '%s\n' "${settings[ffmpeg]}" | sha256sum | cut -c1-12)"
}

# One piece of one build (the make file below runs this script for each):
# configure, build, install into its cache entry, then its settings as the
# mark of a finished entry.
build_piece() {
    local b="$1" piece="$2"
    settings_of "$b"
    local dir="${entry[$piece]}"
    [[ -f "$dir/build-settings.txt" ]] && return 0
    exec 9>"$dir.lock"
    flock 9
    [[ -f "$dir/build-settings.txt" ]] && return 0  # made meanwhile by another worktree
    local src="${tree[$piece]}" work="$KORVANE_ROOT/build/converter/$b/$piece"
    local log="$KORVANE_LOGS/converter-$b-$piece.log" started=$SECONDS
    : >"$log"
    rm -rf "$work" "$dir"
    mkdir -p "$work" "$dir"
    # FFmpeg is built from a copy of its source with our patches applied, in
    # name order; the cached tree stays as Debian's package unpacks it.
    local patched="$KORVANE_ROOT/build/converter/$b/ffmpeg-source"
    if [[ $piece == ffmpeg ]]; then
        rm -rf "$patched"
        cp -a "$src" "$patched"
        local patch
        for patch in "$KORVANE_ROOT"/converter/patches/ffmpeg/*.patch; do
            run_logged "$log" patch -d "$patched" -p1 --forward --no-backup-if-mismatch -i "$patch" ||
                fail "patch ${patch#$KORVANE_ROOT/} does not apply to ${name[$piece]}"
        done
        src="$patched"
    fi
    cd "$work"
    # The settings' placeholders made real.
    local -a opts
    local relative
    relative="$(realpath --relative-to="$work" "$src")"
    real() {
        opts=("$@")
        opts=("${opts[@]//\{relative-source\}/$relative}")
        opts=("${opts[@]//\{source\}/$src}")
        opts=("${opts[@]//\{build\}/$work}")
        opts=("${opts[@]//\{prefix\}/$dir}")
    }
    # The source trees are no git checkouts: their version scripts must not
    # find one above them (a cache inside a worktree).
    export GIT_CEILING_DIRECTORIES="$cache"
    case "$piece" in
    x264)
        real "${x264_options[@]}"
        run_logged "$log" env CC="$cc" "$src/configure" --prefix="$dir" "${opts[@]}" &&
            run_logged "$log" make && run_logged "$log" make install-lib-static ||
            fail "building ${name[$piece]} for $b failed (log: ${log#$KORVANE_ROOT/})"
        ;;
    lame)
        real "${lame_options[@]}"
        run_logged "$log" "$src/configure" --prefix="$dir" "${opts[@]}" &&
            run_logged "$log" make -C libmp3lame && run_logged "$log" make -C libmp3lame install &&
            run_logged "$log" make -C include install ||
            fail "building ${name[$piece]} for $b failed (log: ${log#$KORVANE_ROOT/})"
        rm -f "$dir"/lib/*.la
        ;;
    x265)
        real "${x265_options[@]}"
        run_logged "$log" cmake -S "$src/source" -B . -G "Unix Makefiles" -DCMAKE_INSTALL_PREFIX="$dir" "${opts[@]}" &&
            run_logged "$log" make && run_logged "$log" make install ||
            fail "building ${name[$piece]} for $b failed (log: ${log#$KORVANE_ROOT/})"
        # Its link libraries as the compiler names them: the C++ runtime
        # and libgcc are linked statically, libgcc_s (a DLL) never.
        sed -i 's/ -lgcc_s//g' "$dir/lib/pkgconfig/x265.pc"
        ;;
    ffmpeg)
        # The prefix starts with the libraries, their pkg-config files
        # pointing into it.
        local p
        for p in x264 lame x265; do
            cp -a "${entry[$p]}/include" "${entry[$p]}/lib" "$dir/"
            sed -i "s|${entry[$p]}|$dir|g" "$dir"/lib/pkgconfig/*.pc
        done
        real "${ffmpeg_options[@]}"
        run_logged "$log" env PKG_CONFIG_LIBDIR="$dir/lib/pkgconfig" "$src/configure" --prefix="$dir" "${opts[@]}" ||
            fail "configuring ${name[$piece]} for $b failed (log: ${log#$KORVANE_ROOT/})"
        # A name FFmpeg's configure does not know is a mistake in the list,
        # not a component to leave out.
        if grep "did not match anything" "$log" >&2; then
            fail "converter/components.txt names components that FFmpeg does not have"
        fi
        # The configuration and the data folders FFmpeg writes into its
        # programs, without this machine's folders.
        sed -i -e "s|$dir|{prefix}|g; s|$src|{source}|g; s|$work|{build}|g" config.h
        run_logged "$log" make && run_logged "$log" make install ||
            fail "building ${name[$piece]} for $b failed (log: ${log#$KORVANE_ROOT/})"
        [[ -f "$dir/bin/ffmpeg.exe" ]] || fail "no ffmpeg.exe in $dir after the build (log: ${log#$KORVANE_ROOT/})"
        local folder
        for folder in "$cache" "$KORVANE_ROOT" converter-src; do
            ! grep -q -a -F "$folder" "$dir/bin/ffmpeg.exe" ||
                fail "ffmpeg.exe holds the build's folder $folder: another folder would give other bytes"
        done
        ;;
    esac
    cd "$KORVANE_ROOT"
    rm -rf "$work" "$patched"
    local cpu
    # The processor time of all it ran: this shell's children's user and
    # system times, in clock ticks.
    cpu="$(awk -v tick="$(getconf CLK_TCK)" '{ printf "%d", ($16 + $17) / tick }' "/proc/$$/stat")"
    printf '%s\n' "${settings[$piece]}" >"$dir/build-settings.txt"
    step "built ${name[$piece]} for $b in $((SECONDS - started)) s (processor time $cpu s)" >&2
    echo "== ${name[$piece]} for $b built in $((SECONDS - started)) s, processor time $cpu s" >>"$log"
}

if [[ ${#piece_mode[@]} -gt 0 ]]; then
    build_piece "${piece_mode[@]}"
    exit 0
fi

# What is missing, as a make file: each library on its own, FFmpeg after
# the three of its build; make runs them side by side in one pool of jobs
# that the pieces' own make runs share (its job server).
makefile="$KORVANE_ROOT/build/converter/pieces.mk"
todo=() targets=()
for b in "${builds[@]}"; do
    settings_of "$b"
    [[ -f "${entry[ffmpeg]}/build-settings.txt" ]] || todo+=("$b")
done
for p in "${pieces[@]}"; do
    for b in "${todo[@]}"; do
        settings_of "$b"
        [[ -f "${entry[$p]}/build-settings.txt" ]] || targets+=("$b-$p")
    done
done
if [[ ${#todo[@]} -gt 0 ]]; then
    started=$SECONDS
    what="${todo[*]}"
    step "building the converter for ${what// / and } from source, once (pieces: ${targets[*]}; x264, LAME and x265 side by side, then FFmpeg; logs: build/logs/converter-*.log): a few minutes on two cores; later builds take it from the cache" >&2
    mkdir -p "$(dirname "$makefile")"
    {
        echo ".PHONY: all ${targets[*]}"
        echo "all: ${targets[*]}"
        for t in "${targets[@]}"; do
            b="${t%%-*}" p="${t#*-}" deps=""
            if [[ $p == ffmpeg ]]; then
                for l in x264 lame x265; do [[ " ${targets[*]} " == *" $b-$l "* ]] && deps+=" $b-$l"; done
            fi
            printf '%s:%s\n\t+@"%s" __piece %s %s\n' "$t" "$deps" "$script" "$b" "$p"
        done
    } >"$makefile"
    nice make -s --no-print-directory -j"$(nproc)" -f "$makefile" all >&2 || fail "building the converter failed"
    step "built the converter for ${what// / and } in $((SECONDS - started)) s" >&2
fi
for b in "${builds[@]}"; do
    settings_of "$b"
    [[ -f "${entry[ffmpeg]}/build-settings.txt" ]] || fail "no converter for $b in ${entry[ffmpeg]}"
    printf '%s %s\n' "$b" "${entry[ffmpeg]}"
done
