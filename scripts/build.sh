#!/bin/bash
# Builds both program folders: build/win32/bin (the release) and
# build/win64/bin (the tests' build, with the test programs).
#   scripts/build.sh          both builds
#   scripts/build.sh win64    one of them
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${KORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane}"

"$root/scripts/fetch-ffmpeg.sh"

builds=("$@")
[[ ${#builds[@]} -eq 0 ]] && builds=(win32 win64)
for b in "${builds[@]}"; do
    case "$b" in
    win32) toolchain=mingw-w64-i686; tests=OFF ;;
    win64) toolchain=mingw-w64-x86_64; tests=ON ;;
    *) echo "build.sh: unknown build $b" >&2; exit 2 ;;
    esac
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if [[ ! -f "$root/build/$b/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$root/build/$b" "${generator[@]}" \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=$tests \
            -DKORVANE_FFMPEG="$cache/ffmpeg-$b/ffmpeg.exe" >/dev/null
    fi
    cmake --build "$root/build/$b" --parallel "$(nproc)"
done
