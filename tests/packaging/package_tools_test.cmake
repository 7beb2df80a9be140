# Makes the Debian packages from the build on a PATH without dpkg-shlibdeps,
# as on a machine where dpkg-dev was never installed: cpack must refuse,
# naming the tool and its package, and make no package whose Depends line
# would leave out the C library.
# Run as: cmake -DBUILD_DIR=... -DOUT_DIR=... -P
cmake_minimum_required(VERSION 3.25)

get_filename_component(bin "${CMAKE_COMMAND}" DIRECTORY)
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}/bare-path")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${OUT_DIR}/bare-path" "${bin}/cpack"
                        -G DEB -B "${OUT_DIR}/debs" --config "${BUILD_DIR}/CPackConfig.cmake"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB made "${OUT_DIR}/debs/*.deb")
file(REMOVE_RECURSE "${OUT_DIR}")
if(result EQUAL 0 OR made)
  message(FATAL_ERROR "cpack made packages without dpkg-shlibdeps (${result}): ${made}\n${output}")
endif()
if(NOT output MATCHES "dpkg-shlibdeps not found" OR NOT output MATCHES "apt-get install dpkg-dev")
  message(FATAL_ERROR "cpack failed without naming dpkg-shlibdeps and dpkg-dev:\n${output}")
endif()
message("refused: ${output}")
