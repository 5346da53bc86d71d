#!/bin/bash
# Fetches libdvdread's source (the disc structure reader) from Debian's
# source package into the cache, once, and prints the unpacked tree's path;
# the builds compile a patched copy of it into libdvdread-8.dll
# (cmake/libdvdread.cmake). See scripts/fetch-debian-source.sh.
source "$(dirname "$0")/usage.sh" "$@"
exec "$(dirname "$0")/fetch-debian-source.sh" libdvdread src/dvd_reader.c
