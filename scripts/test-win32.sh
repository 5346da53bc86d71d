#!/bin/bash
# The 32-bit build tested, the release as users get it: the test suite of
# the 32-bit test build (build/win32-tests) and Korvane's main job with the
# programs taken out of the 32-bit zip, both under Debian's 32-bit Wine in
# the root filesystem of scripts/wine32-root.sh. scripts/test.sh runs it
# after (or beside) the 64-bit suite.
#
#   scripts/test-win32.sh prepare         the 32-bit Wine's root filesystem,
#                                         made once (test.sh runs this while
#                                         the 64-bit suite runs)
#   scripts/test-win32.sh [CTEST ARGS]    the suite, with the arguments
#                                         passed to ctest; with none, the
#                                         main job as well
#
# The 32-bit programs of the test build must equal the package's but for
# their link time: what the suite tests is what ships. A machine whose
# kernel runs no 32-bit code (a kernel without IA-32 emulation, or with it
# switched off) cannot run the 32-bit Wine: the script then says so, with
# the kernel's reason, and skips both (exit code 0).
set -euo pipefail
source "$(dirname "$0")/common.sh"
korvane_command "${KORVANE_STEP_NAME:-test-win32}"

mode=run
if [[ "${1:-}" == prepare ]]; then mode=prepare; shift; fi
if [[ "${1:-}" == -h || "${1:-}" == --help ]]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
fi

if [[ $mode == prepare ]]; then
    scripts/wine32-root.sh probe >/dev/null || exit 0
    scripts/wine32-root.sh prepare
    exit 0
fi

if [[ -z "${KORVANE_TEST_PREPARED:-}" ]]; then
    korvane_setup
    korvane_build win32 win32-tests
    step "making the package"
    scripts/package.sh >/dev/null
    step "making the test clips and the demo disc"
    scripts/make-fixtures.sh
    step "making the title discs"
    scripts/make-discs.sh
fi

# The programs the suite runs are those of the package but for what a link
# writes anew each time: the link time (in the PE header, and in a DLL's
# export table too), the header's checksum, and in korvane.exe and
# korvane-cli.exe the digest of the player beside it (which has a link time
# of its own).
version="$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
link_neutral() {  # FILE [PLAYER]: the bytes as hex, with those fields blanked
    local pe stamp digest=""
    pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    stamp="$(od -An -v -tx1 -j $((pe + 8)) -N4 "$1" | tr -s ' \n' ' ' | sed 's/ $//')"
    [[ -n "${2:-}" ]] && digest="$(sha256sum "$2" | cut -c1-64 | sed 's/../ &/g')"
    od -An -v -tx1 "$1" | tr -s ' \n' ' ' | awk -v sum=$((pe + 88)) -v stamp="$stamp" -v digest="$digest" '{
        s = substr($0, 1, 3 * sum) " 00 00 00 00" substr($0, 3 * sum + 13)
        gsub(stamp, " 00 00 00 00", s)
        if (digest != "") gsub(digest, sprintf("%96s", ""), s)
        print s
    }'
}
step "checking that the 32-bit test build's programs are the package's"
tested=build/win32-tests/bin shipped="build/package/win32/korvane-$version"
cmp -s "$tested/ffmpeg.exe" "$shipped/ffmpeg.exe" ||
    fail "$tested/ffmpeg.exe differs from the package's: the 32-bit suite would not test what ships"
for program in korvane.exe korvane-cli.exe ffplay.exe libdvdread-8.dll libdvdnav-4.dll; do
    player=()
    [[ $program == korvane*.exe ]] && player=(ffplay.exe)
    cmp -s <(link_neutral "$tested/$program" ${player:+"$tested/$player"}) \
        <(link_neutral "$shipped/$program" ${player:+"$shipped/$player"}) ||
        fail "$tested/$program differs from the package's: the 32-bit suite would not test what ships"
done

if ! why="$(scripts/wine32-root.sh probe)"; then
    step "skipped the 32-bit suite and the 32-bit main job: $why"
    exit 0
fi

scripts/wine32-root.sh prepare
started=$(date +%s)
status=0
scripts/wine32-root.sh run scripts/wine32-inside.sh suite "$@" || status=$?
suite_time=$(($(date +%s) - started))
step "the 32-bit suite took $suite_time s"
if [[ $# -eq 0 ]]; then
    started=$(date +%s)
    scripts/wine32-root.sh run scripts/wine32-inside.sh main-job || status=1
    step "the 32-bit main job took $(($(date +%s) - started)) s"
fi
exit $status
