/* What libdvdread's configure script finds for a mingw-w64 target, 32 or
   64-bit alike: its build for Korvane is made by cmake/libdvdread.cmake. */
#define HAVE_DECL_STRERROR_R 0
#define HAVE_GETTIMEOFDAY 1
#define HAVE_INTTYPES_H 1
#define HAVE_LIMITS_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRERROR_S 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_PARAM_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1
#define UNUSED __attribute__((unused))
#define _FILE_OFFSET_BITS 64
