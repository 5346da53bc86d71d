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
# The 32-bit programs of the test build must equal the package's byte for
# byte: what the suite tests is what ships. A machine whose kernel runs no
# 32-bit code (a kernel without IA-32 emulation, or with it switched off)
# cannot run the 32-bit Wine: the script then says so, with the kernel's
# reason, and skips both (exit code 0).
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

# The programs the suite runs are the package's, byte for byte (the builds
# are reproducible: scripts/check-reproducible.sh).
version="$(sed -n 's/^project(Korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
step "checking that the 32-bit test build's programs are the package's"
tested=build/win32-tests/bin shipped="build/package/win32/korvane-$version"
for program in korvane.exe korvane-cli.exe ffmpeg.exe ffplay.exe libdvdread-8.dll libdvdnav-4.dll; do
    cmp -s "$tested/$program" "$shipped/$program" ||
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
