# Run by cpack on the staged package: strip leaves the compiler's .comment
# and .note sections, which Debian's own packages drop, as dh_strip does.
# Each package is staged in a directory of its own component.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*"
                   "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/*")
if(NOT programs)
  message(FATAL_ERROR "no programs staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
# The kit's archive loses its debugging information and time stamps, as
# dh_strip treats a static library.
file(GLOB_RECURSE archives "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a")
foreach(archive IN LISTS archives)
  execute_process(COMMAND "${CPACK_BRINVALE_OBJCOPY}" --strip-debug --remove-section=.comment
                          --remove-section=.note --enable-deterministic-archives "${archive}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${archive}")
  endif()
endforeach()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_BRINVALE_OBJCOPY}" --remove-section=.comment
                          --remove-section=.note "${program}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${program}")
  endif()
endforeach()
