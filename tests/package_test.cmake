# Builds the Debian package from the build and checks it holds the program and
# its manual page under /usr and names its maintainer.
# Run as: cmake -DBUILD_DIR=... -DOUT_DIR=... -P
cmake_minimum_required(VERSION 3.25)

find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("dpkg-deb not found: the package check is skipped")
  return()
endif()
get_filename_component(bin "${CMAKE_COMMAND}" DIRECTORY)
set(CPACK "${bin}/cpack")

file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${OUT_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()
file(GLOB packages "${OUT_DIR}/brinvale_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one brinvale package in ${OUT_DIR}, found: ${packages}")
endif()
execute_process(COMMAND "${DPKG_DEB}" --contents ${packages} OUTPUT_VARIABLE contents)
execute_process(COMMAND "${DPKG_DEB}" --field ${packages} Package Maintainer Depends
                OUTPUT_VARIABLE fields)
file(REMOVE_RECURSE "${OUT_DIR}")
foreach(file IN ITEMS "./usr/bin/brinvale" "./usr/share/man/man1/brinvale.1")
  string(FIND "${contents}" "${file}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package does not hold ${file}:\n${contents}")
  endif()
endforeach()
if(NOT fields MATCHES "Package: brinvale\n" OR NOT fields MATCHES "Maintainer: [^\n]+"
   OR NOT fields MATCHES "Depends: [^\n]*libc6")
  message(FATAL_ERROR "the package's control fields are incomplete:\n${fields}")
endif()
