# cmake -DFFMPEG=... -DFFPLAY=... -DOUTPUT=... -P write-fingerprints.cmake
function(fingerprint file out)
  set(bytes)
  foreach(offset 1124 1134 1144 1154)
    file(READ ${file} hex OFFSET ${offset} LIMIT 1 HEX)
    if(hex STREQUAL "")
      message(FATAL_ERROR "${file} is too short for a fingerprint")
    endif()
    list(APPEND bytes "0x${hex}")
  endforeach()
  list(JOIN bytes ", " joined)
  set(${out} ${joined} PARENT_SCOPE)
endfunction()
fingerprint(${FFMPEG} converter)
fingerprint(${FFPLAY} player)
# The player is ours: its size and digest are checked as well, since the
# four bytes of its headers can all be zero.
file(SIZE ${FFPLAY} player_size)
file(SHA256 ${FFPLAY} player_hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " player_digest "${player_hex}")
string(REGEX REPLACE ", $" "" player_digest "${player_digest}")
set(text "// Generated at build time from the delivered tools; do not edit.
#pragma once
#define KORVANE_CONVERTER_FINGERPRINT ${converter}
#define KORVANE_PLAYER_FINGERPRINT ${player}
#define KORVANE_PLAYER_SIZE ${player_size}ULL
#define KORVANE_PLAYER_SHA256 ${player_digest}
")
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
