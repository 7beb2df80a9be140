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

# Every shared library the program loads comes from a package the package
# depends on, or it will not start on a machine without it.
find_program(DPKG dpkg)
find_program(LDD ldd)
if(NOT DPKG OR NOT LDD)
  return()
endif()
string(REGEX MATCH "Depends: [^\n]*" depends "${fields}")
execute_process(COMMAND "${LDD}" "${BUILD_DIR}/brinvale" OUTPUT_VARIABLE libraries)
string(REGEX MATCHALL "=> (/[^ ]+)" resolved "${libraries}")
set(missing "")
foreach(entry IN LISTS resolved)
  string(REGEX REPLACE "^=> " "" library "${entry}")
  file(REAL_PATH "${library}" real)
  execute_process(COMMAND "${DPKG}" -S "${real}" RESULT_VARIABLE result OUTPUT_VARIABLE owner
                  ERROR_QUIET)
  if(NOT result EQUAL 0)
    # Debian's merged /usr: the package lists the library under /lib.
    string(REGEX REPLACE "^/usr/lib/" "/lib/" real "${real}")
    execute_process(COMMAND "${DPKG}" -S "${real}" RESULT_VARIABLE result OUTPUT_VARIABLE owner
                    ERROR_QUIET)
  endif()
  if(NOT result EQUAL 0)
    continue()  # not from a package (a sanitizer runtime, a local build)
  endif()
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  string(FIND "${depends}" " ${owner}" at)
  string(FIND "${depends}" ",${owner}" at2)
  if(at EQUAL -1 AND at2 EQUAL -1)
    list(APPEND missing "${owner} (for ${library})")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the package does not depend on: ${missing}\n${depends}")
endif()
