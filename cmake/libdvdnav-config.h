/* What libdvdnav's configure script finds for a mingw-w64 target, 32 or
   64-bit alike: its build for Korvane is made by cmake/libdvdnav.cmake. */
#define HAVE_GETTIMEOFDAY 1
#define HAVE_INTTYPES_H 1
#define HAVE_MEMORY_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define PACKAGE "libdvdnav"
#define PACKAGE_NAME "libdvdnav"
#define PACKAGE_VERSION "@DVDNAV_MAJOR@.@DVDNAV_MINOR@.@DVDNAV_SUB@"
#define VERSION "@DVDNAV_MAJOR@.@DVDNAV_MINOR@.@DVDNAV_SUB@"
#define STDC_HEADERS 1
#define _FILE_OFFSET_BITS 64
