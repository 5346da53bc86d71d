#!/bin/bash
# Fetches libdvdnav's source (the disc navigator over libdvdread) from
# Debian's source package into the cache, once, and prints the unpacked
# tree's path; the builds compile a patched copy of it into libdvdnav-4.dll
# (cmake/libdvdnav.cmake). See scripts/fetch-debian-source.sh.
source "$(dirname "$0")/usage.sh" "$@"
exec "$(dirname "$0")/fetch-debian-source.sh" libdvdnav src/dvdnav.c
