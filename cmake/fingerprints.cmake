# The tool check's expected bytes, taken at build time from the ffmpeg.exe
# and ffplay.exe this build delivers, so they can never drift from them.
set(KORVANE_FINGERPRINT_HEADER ${CMAKE_BINARY_DIR}/generated/ToolFingerprints.h)
if(TARGET ffplay AND KORVANE_FFMPEG)
  add_custom_command(OUTPUT ${KORVANE_FINGERPRINT_HEADER}
    COMMAND ${CMAKE_COMMAND} -DFFMPEG=${KORVANE_BIN}/ffmpeg.exe -DFFPLAY=$<TARGET_FILE:ffplay>
            -DOUTPUT=${KORVANE_FINGERPRINT_HEADER} -P ${CMAKE_SOURCE_DIR}/cmake/write-fingerprints.cmake
    DEPENDS ${KORVANE_BIN}/ffmpeg.exe ffplay $<TARGET_FILE:ffplay> ${CMAKE_SOURCE_DIR}/cmake/write-fingerprints.cmake
    VERBATIM)
  add_custom_target(tool_fingerprints DEPENDS ${KORVANE_FINGERPRINT_HEADER})
  add_dependencies(kvengine tool_fingerprints)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/engine/ToolCheck.cpp PROPERTIES
    OBJECT_DEPENDS ${KORVANE_FINGERPRINT_HEADER})
else()
  message(FATAL_ERROR "No player or converter in this build: the tool check could never pass")
endif()
