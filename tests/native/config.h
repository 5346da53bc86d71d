/* libdvdread's and libdvdnav's settings for the native Linux build of the
   sanitized fuzz run (tests/native/build-asan.sh); the Windows DLLs use
   cmake/libdvdread-config.h and cmake/libdvdnav-config.h. */
#define HAVE_DLFCN_H 1
#define HAVE_GETTIMEOFDAY 1
#define HAVE_INTTYPES_H 1
#define HAVE_LIMITS_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_PARAM_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1
#define UNUSED __attribute__((unused))
#define VERSION "native"
#define _FILE_OFFSET_BITS 64
