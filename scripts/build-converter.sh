#!/bin/bash
# Builds the converter Korvane ships: a static ffmpeg.exe with x264 and LAME
# linked in, cross-compiled from Debian's source packages (fetched and
# checked by scripts/fetch-converter-sources.sh) with the posix mingw-w64
# toolchains, assembly on (nasm), licence GPL version 3 (--enable-gpl
# --enable-version3), FFmpeg holding only the components listed in
# converter/components.txt.
#
#   scripts/build-converter.sh [win32] [win64]     (default: both)
#
# Each build goes into a prefix in the cache,
#   $KORVANE_CACHE/converter-<build>-<key>/{bin/ffmpeg.exe,lib,include}
# with the static libraries (libavcodec, libavformat, libavfilter, libavutil,
# libswscale, libswresample, libx264, libmp3lame) and their headers for the
# programs that link them. The key is a digest of the pinned versions, the
# component list, every configure option and the compilers, so a change to
# any of them makes a new build and an unchanged one is built once (x264 and
# LAME are kept apart in converter-libs-<build>-<key>, so a change to
# FFmpeg's components alone builds FFmpeg alone). Prints
# "BUILD PREFIX" per build, one step line per part it has to build, else
# nothing but errors; the compilers' output goes to
# build/logs/converter-<build>.log. One build runs at a time on the machine
# (a lock in the cache), niced.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"

builds=("$@")
[[ ${#builds[@]} -eq 0 ]] && builds=(win32 win64)

declare -A tree
while read -r package path; do tree[$package]="$path"; done < <("$KORVANE_ROOT/scripts/fetch-converter-sources.sh")
for p in ffmpeg x264 lame; do [[ -n "${tree[$p]:-}" ]] || fail "no source tree for $p"; done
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

jobs="$(nproc)"

for b in "${builds[@]}"; do
    case "$b" in
    win32) host=i686-w64-mingw32; arch=x86; link_extra=() ;;
    win64) host=x86_64-w64-mingw32; arch=x86_64; link_extra=(-Wl,--high-entropy-va) ;;
    *) fail "unknown build $b" ;;
    esac
    cc="$host-gcc-posix"
    command -v "$cc" >/dev/null || fail "no $cc (scripts/setup.sh installs it)"
    ldflags=(-static -Wl,--dynamicbase -Wl,--nxcompat "${link_extra[@]}")

    x264_options=(--host="$host" --cross-prefix="$host-" --enable-static --disable-cli --disable-opencl
        --enable-win32thread --bit-depth=8 --enable-strip)
    lame_options=(--host="$host" --enable-static --disable-shared --disable-frontend --disable-decoder
        --disable-gtktest --disable-dependency-tracking)
    ffmpeg_options=(--enable-cross-compile --target-os=mingw32 --arch="$arch" --cross-prefix="$host-"
        --cc="$cc" --pkg-config=pkg-config --pkg-config-flags=--static
        --enable-gpl --enable-version3 --enable-static --disable-shared
        --disable-autodetect --enable-w32threads --disable-network
        --disable-doc --disable-debug --disable-ffplay --disable-ffprobe --disable-avdevice --disable-postproc
        --disable-everything "${components[@]}" --enable-libx264 --enable-libmp3lame
        --extra-version="$(version_of ffmpeg | sed 's/^[^-]*-//')")

    # x264 and LAME go into a prefix of their own, which a change to
    # FFmpeg's components leaves as it is; FFmpeg's prefix starts as a copy.
    libs_settings="$(printf '%s\n' "x264 $(version_of x264)" "lame $(version_of lame)" "$($cc --version | head -1)" \
        "$(nasm -v)" "x264: ${x264_options[*]}" "lame: ${lame_options[*]}" "ldflags: ${ldflags[*]}")"
    libs="$cache/converter-libs-$b-$(printf '%s\n' "$libs_settings" | sha256sum | cut -c1-12)"
    settings="$(printf '%s\n' "$libs_settings" "ffmpeg $(version_of ffmpeg)" "ffmpeg: ${ffmpeg_options[*]}")"
    prefix="$cache/converter-$b-$(printf '%s\n' "$settings" | sha256sum | cut -c1-12)"
    log="$KORVANE_LOGS/converter-$b.log"
    work="$KORVANE_ROOT/build/converter/$b"

    # build_part NAME DIR CONFIGURE-COMMAND...: configure, make, install.
    build_part() {
        local name="$1" dir="$2"
        shift 2
        local started=$SECONDS
        step "building $name for $b (log: ${log#$KORVANE_ROOT/})" >&2
        rm -rf "$dir"
        mkdir -p "$dir"
        (cd "$dir" && run_logged "$log" nice "$@") || fail "configuring $name for $b failed"
        # A name FFmpeg's configure does not know is a mistake in the list,
        # not a component to leave out.
        if grep "did not match anything" "$log" >&2; then
            fail "converter/components.txt names components that $name does not have"
        fi
        (cd "$dir" && run_logged "$log" nice make -j"$jobs" && run_logged "$log" make install) ||
            fail "building $name for $b failed"
        echo "== $name for $b built in $((SECONDS - started)) s" >>"$log"
    }

    # One converter build at a time on the machine; a build made meanwhile
    # by another worktree is taken as it is.
    if [[ ! -f "$prefix/build-settings.txt" ]]; then
        exec 9>"$cache/converter-build.lock"
        flock 9
    fi
    if [[ ! -f "$prefix/build-settings.txt" ]]; then
        : >"$log"
        started=$(date +%s)
        step "building the ${b#win}-bit converter (x264, LAME, FFmpeg) from source, once: several minutes on two cores; later builds take it from the cache" >&2
        if [[ ! -f "$libs/build-settings.txt" ]]; then
            rm -rf "$libs"
            build_part "x264 $(version_of x264)" "$work/x264" env CC="$cc" \
                "${tree[x264]}/configure" --prefix="$libs" "${x264_options[@]}" --extra-ldflags="${ldflags[*]}"
            build_part "LAME $(version_of lame)" "$work/lame" env CFLAGS="-O2" \
                "${tree[lame]}/configure" CC="$cc" --prefix="$libs" "${lame_options[@]}"
            printf '%s\n' "$libs_settings" >"$libs/build-settings.txt"
        fi
        rm -rf "$prefix"
        mkdir -p "$prefix"
        cp -a "$libs/include" "$libs/lib" "$prefix/"
        sed -i "s|$libs|$prefix|g" "$prefix"/lib/pkgconfig/*.pc
        rm -f "$prefix"/lib/*.la
        export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
        build_part "FFmpeg $(version_of ffmpeg)" "$work/ffmpeg" \
            "${tree[ffmpeg]}/configure" --prefix="$prefix" "${ffmpeg_options[@]}" \
            --extra-cflags="-I$prefix/include" --extra-ldflags="-L$prefix/lib" --extra-ldexeflags="${ldflags[*]}"
        [[ -f "$prefix/bin/ffmpeg.exe" ]] || fail "no ffmpeg.exe in $prefix after the build (log: ${log#$KORVANE_ROOT/})"
        step "built the ${b#win}-bit converter in $(($(date +%s) - started)) s" >&2
        # Written last: a prefix without it is an unfinished build.
        printf '%s\n' "$settings" >"$prefix/build-settings.txt"
        rm -rf "$work"
    fi
    exec 9>&-
    printf '%s %s\n' "$b" "$prefix"
done
