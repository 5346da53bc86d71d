# libdvdnav, the disc navigator over libdvdread (titles played as a player
# plays them: angles, seamless branching), compiled from Debian's source
# package (unpacked by scripts/fetch-libdvdnav.sh) with our patches
# (cmake/patches/libdvdnav) into libdvdnav-<n>.dll in the program folder,
# linked against our libdvdread DLL, the way its own build makes it for
# Windows: the same sources and settings (cmake/libdvdnav-config.h,
# -mno-ms-bitfields), C with the library's own warnings left to it, only its
# dvdnav_* functions exported, the DLL named by its libtool version.
#
# The programs import it through a delay-load library made from
# dvd/libdvdnav.def, like libdvdread: see DvdNavLibraryLoaded.
set(KORVANE_LIBDVDNAV_SOURCE "" CACHE PATH "Unpacked libdvdnav source (Debian's source package)")
if(NOT EXISTS ${KORVANE_LIBDVDNAV_SOURCE}/src/dvdnav.c OR NOT EXISTS ${KORVANE_LIBDVDNAV_SOURCE}/configure.ac)
  message(FATAL_ERROR "libdvdnav's source not found in \"${KORVANE_LIBDVDNAV_SOURCE}\": run "
    "scripts/fetch-libdvdnav.sh and pass its output as KORVANE_LIBDVDNAV_SOURCE")
endif()
korvane_patched_source(libdvdnav ${KORVANE_LIBDVDNAV_SOURCE} dvdnav_source)

# Its version and its libtool interface numbers, from its configure script.
file(STRINGS ${dvdnav_source}/configure.ac dvdnav_configure REGEX "^(m4_define\\(\\[dvdnav_(major|minor|sub)\\]|DVDNAV_LT_(CURRENT|AGE)=)")
foreach(dvdnav_part major minor sub)
  string(REGEX REPLACE ".*\\[dvdnav_${dvdnav_part}\\], *\\[([0-9]+)\\]\\).*" "\\1" dvdnav_value "${dvdnav_configure}")
  string(TOUPPER ${dvdnav_part} dvdnav_upper)
  set(DVDNAV_${dvdnav_upper} ${dvdnav_value})
endforeach()
foreach(dvdnav_part CURRENT AGE)
  string(REGEX REPLACE ".*DVDNAV_LT_${dvdnav_part}=([0-9]+).*" "\\1" DVDNAV_LT_${dvdnav_part} "${dvdnav_configure}")
endforeach()
foreach(dvdnav_value ${DVDNAV_MAJOR} ${DVDNAV_MINOR} ${DVDNAV_SUB} ${DVDNAV_LT_CURRENT} ${DVDNAV_LT_AGE})
  if(NOT dvdnav_value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no version numbers in ${dvdnav_source}/configure.ac")
  endif()
endforeach()
# libtool names a Windows DLL by the interface number current - age.
math(EXPR dvdnav_dll_number "${DVDNAV_LT_CURRENT} - ${DVDNAV_LT_AGE}")
set(KORVANE_DVDNAV_DLL libdvdnav-${dvdnav_dll_number}.dll)
file(STRINGS ${CMAKE_SOURCE_DIR}/dvd/libdvdnav.def dvdnav_def_library REGEX "^LIBRARY ")
if(NOT dvdnav_def_library STREQUAL "LIBRARY ${KORVANE_DVDNAV_DLL}")
  message(FATAL_ERROR "dvd/libdvdnav.def imports \"${dvdnav_def_library}\"; the DLL is ${KORVANE_DVDNAV_DLL}")
endif()
set(dvdnav_generated ${CMAKE_BINARY_DIR}/libdvdnav)
configure_file(${dvdnav_source}/src/dvdnav/version.h.in ${dvdnav_generated}/include/dvdnav/version.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/libdvdnav-config.h ${dvdnav_generated}/config.h @ONLY)

set(dvdnav_sources)
foreach(dvdnav_file dvdnav.c read_cache.c navigation.c highlight.c logger.c searching.c settings.c
    vm/decoder.c vm/vm.c vm/play.c vm/getset.c vm/vmget.c vm/vmcmd.c)
  list(APPEND dvdnav_sources ${dvdnav_source}/src/${dvdnav_file})
endforeach()
add_library(dvdnav_objects OBJECT ${dvdnav_sources})
set_target_properties(dvdnav_objects PROPERTIES C_STANDARD 99)
target_compile_definitions(dvdnav_objects PRIVATE HAVE_CONFIG_H)
target_include_directories(dvdnav_objects PRIVATE ${dvdnav_generated} ${dvdnav_generated}/include
  ${dvdnav_generated}/include/dvdnav ${dvdnav_source}/src ${dvdnav_source}/src/dvdnav ${dvdread_source}/src
  ${dvdread_generated}/include)
# Source paths the same in every build tree (see libdvdread.cmake).
target_compile_options(dvdnav_objects PRIVATE -O2 -w -mno-ms-bitfields -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

# Its exports, as its build has them: the objects' dvdnav_* functions.
set(dvdnav_exports ${CMAKE_BINARY_DIR}/libdvdnav/libdvdnav-exports.def)
add_custom_command(OUTPUT ${dvdnav_exports}
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOUTPUT=${dvdnav_exports} -DDLL=${KORVANE_DVDNAV_DLL}
          "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:dvdnav_objects>,|>" -P ${CMAKE_SOURCE_DIR}/cmake/write-dvdnav-exports.cmake
  DEPENDS $<TARGET_OBJECTS:dvdnav_objects> ${CMAKE_SOURCE_DIR}/cmake/write-dvdnav-exports.cmake VERBATIM)
add_custom_target(dvdnav_exports_def DEPENDS ${dvdnav_exports})

add_library(libdvdnav SHARED $<TARGET_OBJECTS:dvdnav_objects> ${dvdnav_exports})
add_dependencies(libdvdnav dvdnav_exports_def)
set_target_properties(libdvdnav PROPERTIES
  PREFIX "" OUTPUT_NAME libdvdnav-${dvdnav_dll_number} LINKER_LANGUAGE C RUNTIME_OUTPUT_DIRECTORY ${KORVANE_BIN})
target_link_libraries(libdvdnav PRIVATE libdvdread)
target_link_options(libdvdnav PRIVATE -static-libgcc -Wl,--dynamicbase -Wl,--nxcompat ${KORVANE_HIGH_ENTROPY}
  ${KORVANE_REPRODUCIBLE})
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  target_link_options(libdvdnav PRIVATE -s)
endif()

set(KORVANE_DVDNAV_DELAYLIB ${CMAKE_BINARY_DIR}/lib/libdvdnav.delay.a)
add_custom_command(OUTPUT ${KORVANE_DVDNAV_DELAYLIB}
  COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_SOURCE_DIR}/dvd/libdvdnav.def
          --output-delaylib ${KORVANE_DVDNAV_DELAYLIB}
  DEPENDS ${CMAKE_SOURCE_DIR}/dvd/libdvdnav.def VERBATIM)
add_custom_target(dvdnav_delaylib DEPENDS ${KORVANE_DVDNAV_DELAYLIB})

# What the programs link: the headers, the delay-load library, and the DLL
# built before them.
add_library(dvdnav INTERFACE)
target_include_directories(dvdnav INTERFACE ${dvdnav_source}/src ${dvdnav_generated}/include
  ${dvdnav_generated}/include/dvdnav)
target_compile_definitions(dvdnav INTERFACE "KORVANE_DVDNAV_DLL=L\"${KORVANE_DVDNAV_DLL}\"")
target_link_libraries(dvdnav INTERFACE ${KORVANE_DVDNAV_DELAYLIB} dvdread)
add_dependencies(dvdnav dvdnav_delaylib libdvdnav)
