# libdvdread, the disc structure reader, compiled from Debian's source
# package (unpacked by scripts/fetch-libdvdread.sh) with our patches
# (cmake/patches/libdvdread, applied to a copy in the build tree by
# cmake/PatchedSource.cmake) into libdvdread-8.dll in the program folder, the
# way its own build makes it for Windows: the same sources and settings
# (cmake/libdvdread-config.h), C with the library's own warnings left to it,
# every function exported. No libdvdcss is built or shipped; one a user puts
# beside the program is the only one it may load (see the 0008 patch).
#
# The programs import it through a delay-load library made from
# dvd/libdvdread.def: the DLL is loaded at the first disc opened (see
# OpenDvd), not at every start.
include(${CMAKE_CURRENT_LIST_DIR}/PatchedSource.cmake)
set(KORVANE_LIBDVDREAD_SOURCE "" CACHE PATH "Unpacked libdvdread source (Debian's source package)")
if(NOT EXISTS ${KORVANE_LIBDVDREAD_SOURCE}/src/dvd_reader.c OR NOT EXISTS ${KORVANE_LIBDVDREAD_SOURCE}/configure.ac)
  message(FATAL_ERROR "libdvdread's source not found in \"${KORVANE_LIBDVDREAD_SOURCE}\": run "
    "scripts/fetch-libdvdread.sh and pass its output as KORVANE_LIBDVDREAD_SOURCE")
endif()
korvane_patched_source(libdvdread ${KORVANE_LIBDVDREAD_SOURCE} dvdread_source)

# Its version, from its configure script, into its version header.
file(STRINGS ${dvdread_source}/configure.ac dvdread_version_lines REGEX "^m4_define\\(\\[dvdread_(major|minor|micro)\\]")
foreach(dvdread_part MAJOR MINOR MICRO)
  string(TOLOWER ${dvdread_part} dvdread_name)
  string(REGEX REPLACE ".*\\[dvdread_${dvdread_name}\\], *([0-9]+)\\).*" "\\1" dvdread_value "${dvdread_version_lines}")
  if(NOT dvdread_value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no dvdread_${dvdread_name} in ${dvdread_source}/configure.ac")
  endif()
  set(DVDREAD_VERSION_${dvdread_part} ${dvdread_value})
endforeach()
set(dvdread_generated ${CMAKE_BINARY_DIR}/libdvdread)
configure_file(${dvdread_source}/src/dvdread/version.h.in ${dvdread_generated}/include/dvdread/version.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/libdvdread-config.h ${dvdread_generated}/config.h COPYONLY)

add_library(libdvdread SHARED
  ${dvdread_source}/src/bitreader.c ${dvdread_source}/src/dvd_input.c ${dvdread_source}/src/dvd_reader.c ${dvdread_source}/src/dvd_udf.c
  ${dvdread_source}/src/ifo_print.c ${dvdread_source}/src/ifo_read.c ${dvdread_source}/src/logger.c ${dvdread_source}/src/md5.c
  ${dvdread_source}/src/nav_print.c ${dvdread_source}/src/nav_read.c)
set_target_properties(libdvdread PROPERTIES
  PREFIX "" OUTPUT_NAME libdvdread-8 C_STANDARD 99 RUNTIME_OUTPUT_DIRECTORY ${KORVANE_BIN})
target_compile_definitions(libdvdread PRIVATE HAVE_CONFIG_H)
target_include_directories(libdvdread PRIVATE ${dvdread_generated} ${dvdread_generated}/include ${dvdread_source}
  ${dvdread_source}/src)
# The source paths the library writes into itself (its assertions name
# their file) are the same in every build tree, so the release and the
# 32-bit test build make the same bytes.
target_compile_options(libdvdread PRIVATE -O2 -w -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
target_link_options(libdvdread PRIVATE -static-libgcc -Wl,--dynamicbase -Wl,--nxcompat ${KORVANE_HIGH_ENTROPY}
  ${KORVANE_REPRODUCIBLE})
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_link_options(libdvdread PRIVATE -s)
endif()

set(KORVANE_DVDREAD_DELAYLIB ${CMAKE_BINARY_DIR}/lib/libdvdread.delay.a)
add_custom_command(OUTPUT ${KORVANE_DVDREAD_DELAYLIB}
  COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_SOURCE_DIR}/dvd/libdvdread.def
          --output-delaylib ${KORVANE_DVDREAD_DELAYLIB}
  DEPENDS ${CMAKE_SOURCE_DIR}/dvd/libdvdread.def VERBATIM)
add_custom_target(dvdread_delaylib DEPENDS ${KORVANE_DVDREAD_DELAYLIB})

# What the programs link: the headers, the delay-load library, and the DLL
# built before them.
add_library(dvdread INTERFACE)
target_include_directories(dvdread INTERFACE ${dvdread_source}/src ${dvdread_generated}/include)
target_link_libraries(dvdread INTERFACE ${KORVANE_DVDREAD_DELAYLIB})
add_dependencies(dvdread dvdread_delaylib libdvdread)
