#!/bin/bash
# Installs what building, testing and the demo need on Debian 12 (as root).
# Safe to run again: it installs only what is missing.
source "$(dirname "$0")/usage.sh" "$@"
set -euo pipefail
packages=(
    cmake ninja-build
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
    googletest
    wine64 xvfb xdotool x11-utils imagemagick
    ffmpeg dvdauthor genisoimage python3 dpkg-dev g++
    make nasm pkg-config
    npm zip unzip procps
)
# One query for all of them: the ones not installed are missing.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
    awk '/install ok installed$/ { print $1 }' || true)"
missing=()
for p in "${packages[@]}"; do
    grep -qx "$p" <<<"$installed" || missing+=("$p")
done
# npm fetches the old converter build the benchmark compares ours with. A
# machine may bring its own Node.js and npm; use those when present.
if command -v npm >/dev/null; then
    missing=("${missing[@]/npm/}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if [[ ${#missing[@]} -gt 0 ]]; then
    name="${KORVANE_STEP_NAME:-setup}"
    echo "$name: installing Debian packages with apt: ${missing[*]}"
    started=$(date +%s)
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
    echo "$name: apt took $(($(date +%s) - started)) s"
fi
