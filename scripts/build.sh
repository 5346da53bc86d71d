#!/bin/bash
# Builds the program folders: build/win32/bin (the release) and
# build/win64/bin (the tests' build, with the test programs).
#   scripts/build.sh                     both builds, everything
#   scripts/build.sh win64               one of them
#   scripts/build.sh win32-tests         the 32-bit build with the test
#                                        programs (build/win32-tests), made
#                                        like the release in a tree of its own
#   scripts/build.sh win64 korvane ...   only the named targets
# Prints one line per build; the compiler's output goes to
# build/logs/build-<build>.log, whose end is shown if the build fails
# (KORVANE_VERBOSE=1 shows it all as it comes). A build tree is configured
# afresh whenever its settings change: toolchain file, converter build,
# the disc libraries' sources, test switch, generator or CMake itself.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"

builds=()
targets=()
for arg in "$@"; do
    case "$arg" in
    win32 | win64 | win32-tests) builds+=("$arg") ;;
    -*) echo "build.sh: unknown option $arg" >&2; exit 2 ;;
    *) targets+=("$arg") ;;
    esac
done
[[ ${#builds[@]} -eq 0 ]] && builds=(win32 win64)

# The disc libraries' sources, and the converter built from its sources
# (all cached: fetched and built once). A test build takes its release's.
libdvdread_source="$("$root/scripts/fetch-libdvdread.sh")" || fail "fetching libdvdread's source failed"
libdvdnav_source="$("$root/scripts/fetch-libdvdnav.sh")" || fail "fetching libdvdnav's source failed"
converters="$("$root/scripts/build-converter.sh" $(printf '%s\n' "${builds[@]%-tests}" | sort -u))" || fail "building the converter failed"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

for b in "${builds[@]}"; do
    case "$b" in
    win32) toolchain=mingw-w64-i686; tests=OFF; what="the 32-bit release" ;;
    win32-tests) toolchain=mingw-w64-i686; tests=ON; what="the 32-bit test build" ;;
    win64) toolchain=mingw-w64-x86_64; tests=ON; what="the 64-bit build" ;;
    esac
    dir="$root/build/$b"
    log="$KORVANE_LOGS/build-$b.log"
    : >"$log"
    configure=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
        -DKORVANE_TESTS=$tests -DKORVANE_FFMPEG_PREFIX="$(sed -n "s/^${b%-tests} //p" <<<"$converters")"
        -DKORVANE_LIBDVDREAD_SOURCE="$libdvdread_source" -DKORVANE_LIBDVDNAV_SOURCE="$libdvdnav_source")
    settings="$(printf '%s\n' "${generator[@]}" "${configure[@]}" "$(cmake --version | head -1)"
        sha256sum "$root/cmake/$toolchain.cmake" | cut -d' ' -f1)"
    stamp="$dir/korvane-settings.txt"
    if [[ ${#targets[@]} -gt 0 ]]; then
        step "building ${targets[*]} of $what (log: ${log#$root/})"
    else
        step "building $what (log: ${log#$root/})"
    fi
    if [[ ! -f "$dir/CMakeCache.txt" || ! -f "$stamp" || "$(cat "$stamp")" != "$settings" ]]; then
        fresh=()
        [[ -f "$dir/CMakeCache.txt" ]] && fresh=(--fresh)
        rm -f "$stamp"
        run_logged "$log" cmake "${fresh[@]}" -S "$root" -B "$dir" "${generator[@]}" "${configure[@]}"
        printf '%s\n' "$settings" >"$stamp"
    fi
    build=(cmake --build "$dir" --parallel "$(nproc)")
    [[ ${#targets[@]} -gt 0 ]] && build+=(--target "${targets[@]}")
    if [[ -n "${KORVANE_VERBOSE:-}" ]]; then
        "${build[@]}" 2>&1 | tee -a "$log"
    else
        run_logged "$log" "${build[@]}"
    fi
done
