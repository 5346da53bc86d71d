# The disc libraries' test pieces, included by tests/CMakeLists.txt.

# The fuzz tools and the library-load tool read discs as the programs do.
target_link_libraries(discfuzz PRIVATE kvdvd)
target_link_libraries(navfuzz PRIVATE kvdvd)
target_link_libraries(dllsearch PRIVATE kvdvd)

# libdvdnav beside the programs outside bin/, as libdvdread is (the copies
# follow the DLL itself).
set(KORVANE_TEST_DVDNAV_COPIES ${CMAKE_BINARY_DIR}/tests/${KORVANE_DVDNAV_DLL}
  ${CMAKE_BINARY_DIR}/testtools/${KORVANE_DVDNAV_DLL})
add_custom_command(OUTPUT ${KORVANE_TEST_DVDNAV_COPIES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests ${CMAKE_BINARY_DIR}/testtools
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:libdvdnav> ${CMAKE_BINARY_DIR}/tests/${KORVANE_DVDNAV_DLL}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:libdvdnav> ${CMAKE_BINARY_DIR}/testtools/${KORVANE_DVDNAV_DLL}
  DEPENDS libdvdnav $<TARGET_FILE:libdvdnav> VERBATIM)
add_custom_target(test_dvdnav_copies DEPENDS ${KORVANE_TEST_DVDNAV_COPIES})
add_dependencies(korvane_tests test_dvdnav_copies)

# A DLL named as the decryption library, which marks where it was loaded
# from; in a folder of its own, where no program looks for it.
add_library(decoy_dvdcss SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tools/decoy/DecoyLibrary.cpp)
target_link_libraries(decoy_dvdcss PRIVATE kvwin)
set_target_properties(decoy_dvdcss PROPERTIES PREFIX "" OUTPUT_NAME libdvdcss-2
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testtools/decoy)
add_dependencies(korvane_tests decoy_dvdcss)

# The fuzz cases replayed natively under AddressSanitizer, over libdvdread
# and libdvdnav built for Linux from the same patched sources, where the
# host has compilers.
find_program(KORVANE_HOST_GXX NAMES g++ NO_CMAKE_FIND_ROOT_PATH)
find_program(KORVANE_HOST_GCC NAMES gcc NO_CMAKE_FIND_ROOT_PATH)
if(KORVANE_HOST_GXX AND KORVANE_HOST_GCC)
  set(native_driver ${CMAKE_BINARY_DIR}/native-asan/ifo_asan)
  file(GLOB native_inputs ${dvdread_source}/src/*.c ${dvdread_source}/src/*.h ${dvdread_source}/src/dvdread/*.h
    ${dvdnav_source}/src/*.c ${dvdnav_source}/src/*.h ${dvdnav_source}/src/vm/*.c ${dvdnav_source}/src/vm/*.h
    ${dvdnav_source}/src/dvdnav/*.h)
  set(native_navigation ${CMAKE_BINARY_DIR}/native-asan/nav_asan)
  add_custom_command(OUTPUT ${native_driver} ${native_navigation}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/native/build-asan.sh ${native_driver} ${dvdread_source} ${dvdnav_source}
    DEPENDS ${native_inputs} ${CMAKE_CURRENT_SOURCE_DIR}/native/build-asan.sh ${CMAKE_CURRENT_SOURCE_DIR}/native/ifo_asan.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/native/nav_asan.cpp ${CMAKE_CURRENT_SOURCE_DIR}/native/config.h
      ${CMAKE_CURRENT_SOURCE_DIR}/IfoMutations.h ${CMAKE_CURRENT_SOURCE_DIR}/NavMutations.h
    VERBATIM)
  add_custom_target(native_asan ALL DEPENDS ${native_driver} ${native_navigation})
  # Where the drivers cannot be loaded (no sanitizer runtime: the 32-bit
  # suite's root filesystem), the loader's exit code 127 skips the test.
  foreach(native_test NativeSanitizers:${native_driver} NativeNavigationSanitizers:${native_navigation})
    string(REPLACE ":" ";" native_test ${native_test})
    list(GET native_test 0 native_name)
    list(GET native_test 1 native_program)
    add_test(NAME DiscFuzz.${native_name} COMMAND /bin/sh -c "\"$0\" \"$1\"; s=$?; [ $s -ne 127 ] || exit 77; exit $s"
      ${native_program} ${CMAKE_SOURCE_DIR}/build/discs)
    set_tests_properties(DiscFuzz.${native_name} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
  endforeach()
endif()
