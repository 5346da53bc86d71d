# The disc libraries are built from Debian's source packages with small
# patches of our own (cmake/patches/<name>/NNNN-what.patch, each saying at
# its head what it guards). The unpacked source in the shared cache is never
# changed: it is copied into the build tree and the patches are applied to
# the copy, in name order. The copy is made again when the source or a patch
# changes.
#
#   korvane_patched_source(<name> <unpacked source> <result variable>)
function(korvane_patched_source name source result)
  set(patch_dir ${CMAKE_SOURCE_DIR}/cmake/patches/${name})
  file(GLOB patches ${patch_dir}/*.patch)
  list(SORT patches)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_dir} ${patches})

  set(copy ${CMAKE_BINARY_DIR}/${name}-src)
  set(stamp ${copy}/.korvane-patches)
  set(wanted "${source}\n")
  foreach(patch ${patches})
    file(SHA256 ${patch} digest)
    string(APPEND wanted "${digest} ${patch}\n")
  endforeach()
  set(made "")
  if(EXISTS ${stamp})
    file(READ ${stamp} made)
  endif()

  if(NOT made STREQUAL wanted)
    find_program(KORVANE_PATCH patch REQUIRED)
    file(REMOVE_RECURSE ${copy})
    file(COPY ${source}/ DESTINATION ${copy} PATTERN .pc EXCLUDE)
    foreach(patch ${patches})
      execute_process(COMMAND ${KORVANE_PATCH} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch -i ${patch}
        WORKING_DIRECTORY ${copy} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(failed)
        file(REMOVE_RECURSE ${copy})
        message(FATAL_ERROR "${patch} does not apply to ${source}:\n${output}")
      endif()
    endforeach()
    # The copy's files keep the cache's times; made newer, everything built
    # from an earlier copy is built again.
    file(GLOB_RECURSE copied ${copy}/*)
    file(TOUCH_NOCREATE ${copied})
    file(WRITE ${stamp} "${wanted}")
  endif()
  set(${result} ${copy} PARENT_SCOPE)
endfunction()
