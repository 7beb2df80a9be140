# Makes the Debian packages as the README tells a packager to, with the
# "package" preset, in a build of its own, and checks them as every package is
# checked, and that their door carries the C++ runtime in itself. The
# packages stay in OUT_DIR/debs, for the test that builds doors on the kit's.
# Run as: cmake -DSOURCE_DIR=... -DOUT_DIR=... [-DJOBS=N] [-DLOADED_LIBRARIES=path;...] -P
cmake_minimum_required(VERSION 3.25)

find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("dpkg-deb not found: the package check is skipped")
  return()
endif()
get_filename_component(bin "${CMAKE_COMMAND}" DIRECTORY)
set(build "${OUT_DIR}/build")
file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --preset package -S "${SOURCE_DIR}" -B "${build}"
                WORKING_DIRECTORY "${SOURCE_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the package preset does not configure (${result}):\n${output}")
endif()
# As many compilers as ctest was told the test takes, so that the tests that
# run beside it keep their share of the machine.
if(NOT JOBS)
  set(JOBS 4)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --parallel ${JOBS}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the package preset does not build (${result}):\n${output}")
endif()
# The packages the preset's package step makes.
set(debs "${OUT_DIR}/debs")
execute_process(COMMAND "${bin}/cpack" -G DEB -B "${debs}" --config "${build}/CPackConfig.cmake"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the package preset's packages are not made (${result}):\n${output}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${build} -DOUT_DIR=${OUT_DIR}/package
                        -DPACKAGES_DIR=${debs} "-DLOADED_LIBRARIES=${LOADED_LIBRARIES}"
                        -DLINKED_RUNTIME=ON -P "${CMAKE_CURRENT_LIST_DIR}/package_test.cmake"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  file(REMOVE_RECURSE "${OUT_DIR}")
  message(FATAL_ERROR "the preset's package fails its checks")
endif()
file(REMOVE_RECURSE "${build}")
