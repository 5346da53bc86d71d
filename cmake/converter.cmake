# The converter build (scripts/build-converter.sh): a prefix holding
# bin/ffmpeg.exe, delivered beside korvane.exe, and the static FFmpeg, x264
# and LAME libraries with their headers, for the programs that decode
# in-process. It gives
#   KORVANE_FFMPEG          the ffmpeg.exe delivered (default: the prefix's)
#   KORVANE_FFMPEG_VERSION  FFmpeg's version, "5.1.9" (empty without a prefix)
#   korvane_ffmpeg          an interface target: the headers, and libavformat,
#                           libavfilter, libavcodec, libswscale,
#                           libswresample, libavutil and what they need,
#                           linked statically
set(KORVANE_FFMPEG_PREFIX "" CACHE PATH
  "The converter build's prefix: bin/ffmpeg.exe, and the static FFmpeg libraries and headers")
set(KORVANE_FFMPEG "" CACHE FILEPATH "ffmpeg.exe delivered beside korvane.exe (default: the prefix's)")
set(KORVANE_FFMPEG_VERSION "")

# Without the converter no conversion could ever start, and the player
# could not decode: a build without it is refused at once.
if(NOT KORVANE_FFMPEG_PREFIX)
  message(FATAL_ERROR "KORVANE_FFMPEG_PREFIX is not set: build the converter with "
    "scripts/build-converter.sh win32|win64 and pass its prefix "
    "(~/.cache/korvane/converter-<build>-<key>), or use scripts/build.sh, which does both")
endif()
if(KORVANE_FFMPEG_PREFIX)
  if(NOT KORVANE_FFMPEG)
    set(KORVANE_FFMPEG ${KORVANE_FFMPEG_PREFIX}/bin/ffmpeg.exe)
  endif()
  set(version_header ${KORVANE_FFMPEG_PREFIX}/include/libavutil/ffversion.h)
  if(NOT EXISTS ${version_header})
    message(FATAL_ERROR "KORVANE_FFMPEG_PREFIX ${KORVANE_FFMPEG_PREFIX} holds no FFmpeg build")
  endif()
  file(STRINGS ${version_header} version_line REGEX "#define FFMPEG_VERSION ")
  string(REGEX REPLACE ".*\"([0-9.]+).*" "\\1" KORVANE_FFMPEG_VERSION "${version_line}")

  # The libraries in link order, with the system libraries their pkg-config
  # files name for a static link.
  set(ffmpeg_libraries libavformat libavfilter libavcodec libswscale libswresample libavutil)
  find_program(KORVANE_PKG_CONFIG pkg-config REQUIRED)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${KORVANE_FFMPEG_PREFIX}/lib/pkgconfig
            ${KORVANE_PKG_CONFIG} --static --libs ${ffmpeg_libraries}
    OUTPUT_VARIABLE ffmpeg_link OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE ffmpeg_link_result)
  if(NOT ffmpeg_link_result EQUAL 0)
    message(FATAL_ERROR "pkg-config cannot read the FFmpeg libraries in ${KORVANE_FFMPEG_PREFIX}")
  endif()
  separate_arguments(ffmpeg_link UNIX_COMMAND "${ffmpeg_link}")
  add_library(korvane_ffmpeg INTERFACE)
  target_include_directories(korvane_ffmpeg SYSTEM INTERFACE ${KORVANE_FFMPEG_PREFIX}/include)
  target_link_libraries(korvane_ffmpeg INTERFACE ${ffmpeg_link})
endif()

# The converter copied beside the program.
if(KORVANE_FFMPEG)
  add_custom_command(OUTPUT ${KORVANE_BIN}/ffmpeg.exe
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KORVANE_FFMPEG} ${KORVANE_BIN}/ffmpeg.exe
    DEPENDS ${KORVANE_FFMPEG} VERBATIM)
  add_custom_target(deliver_ffmpeg ALL DEPENDS ${KORVANE_BIN}/ffmpeg.exe)
endif()
