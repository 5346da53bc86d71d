#!/bin/bash
# Checks that the release is reproducible: the same sources and toolchain
# give the same bytes, wherever they are built. Copies the source tree
# (without build/, dist/ and .git) to build/reproduce/programs/source (or
# build/reproduce/converter/source), builds there a second time and
# compares, byte for byte:
#
#   scripts/check-reproducible.sh             the programs and DLLs of both
#                                             builds and the two zips (a
#                                             minute or two; the test suite
#                                             runs this as
#                                             Reproducible.ProgramsAndZips)
#   scripts/check-reproducible.sh converter   the converter: both builds of
#                                             it made a second time from
#                                             copies of its sources into a
#                                             cache of their own
#                                             (build/reproduce/converter/
#                                             cache), their ffmpeg.exe
#                                             compared with the cache's
#                                             (minutes: the whole
#                                             converter, twice, if the cache
#                                             has none yet)
#
# Builds the first build (and the package) first where the command that
# runs it has not. Prints one line per step and each file that differs;
# exits with 1 if any does. The second build's output goes to
# build/reproduce/<programs or converter>/source/build/logs/.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
source "$(dirname "$0")/common.sh"
korvane_command "${KORVANE_STEP_NAME:-check-reproducible}"
mode="${1:-programs}"
[[ $mode == programs || $mode == converter ]] || { echo "usage: scripts/check-reproducible.sh [converter]" >&2; exit 2; }
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"
version="$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
again="$KORVANE_ROOT/build/reproduce/$mode"
copy="$again/source"
log="$KORVANE_LOGS/reproduce-$mode.log"
: >"$log"

korvane_setup
# The zips' file times come from the commit, which the copy has not.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 1704067200)}"

step "copying the source tree to ${copy#$KORVANE_ROOT/}"
rm -rf "$copy"
mkdir -p "$copy"
tar -C "$KORVANE_ROOT" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$copy" -xf -

differ=0
compare() {  # compare FIRST SECOND: prints the one that differs
    if ! cmp -s "$1" "$2"; then
        step "differs: ${1#$KORVANE_ROOT/} and ${2#$KORVANE_ROOT/}"
        differ=1
    fi
}

if [[ $mode == programs ]]; then
    if [[ -z "${KORVANE_TEST_PREPARED:-}" ]]; then
        korvane_build win32 win64
        scripts/package.sh >/dev/null
    fi
    step "building the programs and the zips a second time in ${copy#$KORVANE_ROOT/} (log: ${log#$KORVANE_ROOT/})"
    (cd "$copy" && run_logged "$log" env KORVANE_SETUP_DONE=1 scripts/build.sh win32 &&
        run_logged "$log" env KORVANE_SETUP_DONE=1 scripts/build.sh win64 korvane korvane-cli ffplay deliver_ffmpeg libdvdread libdvdnav &&
        run_logged "$log" env KORVANE_SETUP_DONE=1 KORVANE_BUILT="win32 win64" scripts/package.sh) ||
        fail "the second build failed"
    step "comparing the two builds"
    for b in win32 win64; do
        for file in korvane.exe korvane-cli.exe ffplay.exe ffmpeg.exe libdvdread-8.dll libdvdnav-4.dll; do
            compare "$KORVANE_ROOT/build/$b/bin/$file" "$copy/build/$b/bin/$file"
        done
        compare "$KORVANE_ROOT/dist/korvane-$version-$b.zip" "$copy/dist/korvane-$version-$b.zip"
    done
else
    first="$(scripts/build-converter.sh win32 win64)" || fail "building the converter failed"
    step "copying the converter's sources into a cache of their own, ${again#$KORVANE_ROOT/}/cache"
    rm -rf "$again/cache"
    mkdir -p "$again/cache"
    cp -a "$cache/converter-src" "$again/cache/"
    step "building the converter a second time (logs: ${copy#$KORVANE_ROOT/}/build/logs/converter-*.log)"
    second="$(cd "$copy" && KORVANE_CACHE="$again/cache" scripts/build-converter.sh win32 win64)" ||
        fail "the second build of the converter failed"
    step "comparing the two builds"
    for b in win32 win64; do
        one="$(sed -n "s/^$b //p" <<<"$first")" two="$(sed -n "s/^$b //p" <<<"$second")"
        [[ "$(basename "$one")" == "$(basename "$two")" ]] ||
            { step "the two builds' cache keys differ: $(basename "$one") and $(basename "$two")"; differ=1; }
        compare "$one/bin/ffmpeg.exe" "$two/bin/ffmpeg.exe"
        compare "$one/build-settings.txt" "$two/build-settings.txt"
    done
fi
[[ $differ -eq 0 ]] || fail "the second build differs from the first: the release is not reproducible"
step "the second build is the first's byte for byte"
