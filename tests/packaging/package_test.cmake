# Builds the Debian package from the build and checks it holds the programs,
# their manual pages and the documents under /usr, names its maintainer and
# its libraries, and that lintian finds no error or warning in it.
# Run as: cmake -DBUILD_DIR=... -DOUT_DIR=... [-DPLANT=unstripped_binary]
#         [-DLOADED_LIBRARIES=path;...] [-DSHARED_RUNTIME=ON|-DLINKED_RUNTIME=ON]
#         [-DPACKAGES_DIR=...] -P
# PACKAGES_DIR holds the packages cpack already made from the build, which are
# then checked instead of making them again.
# SHARED_RUNTIME asks that the door load the system's shared C++ runtime;
# LINKED_RUNTIME that it carry the runtime in itself and load only the C
# library, as the package a packager makes does.
# PLANT puts the build's own unstripped door in the package instead, and then
# passes only if lintian refuses the package for that alone.
cmake_minimum_required(VERSION 3.25)

find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("dpkg-deb not found: the package check is skipped")
  return()
endif()
get_filename_component(bin "${CMAKE_COMMAND}" DIRECTORY)
set(CPACK "${bin}/cpack")

file(REMOVE_RECURSE "${OUT_DIR}")
if(PACKAGES_DIR)
  set(debs "${PACKAGES_DIR}")
else()
  set(debs "${OUT_DIR}")
  execute_process(COMMAND "${CPACK}" -G DEB -B "${OUT_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed (${result}):\n${output}")
  endif()
endif()
file(GLOB packages "${debs}/brinvale_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one brinvale package in ${debs}, found: ${packages}")
endif()
set(package ${packages})

# Lintian's verdict on the package: errors and warnings fail, and the
# pedantic and informational tags are shown beside them.
function(run_lintian package)
  find_program(LINTIAN lintian)
  if(NOT LINTIAN)
    message("lintian not found: the package check is skipped")
    set(lintian_result 0 PARENT_SCOPE)
    set(lintian_output "" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --pedantic --display-info
                          "${package}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(lintian_result ${result} PARENT_SCOPE)
  set(lintian_output "${output}" PARENT_SCOPE)
endfunction()

if(PLANT STREQUAL "unstripped_binary")
  set(tree "${OUT_DIR}/tree")
  execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${package}" "${tree}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${package}")
  endif()
  file(COPY_FILE "${BUILD_DIR}/brinvale" "${tree}/usr/bin/brinvale")
  # The sums follow the planted file, so that lintian sees only the one fault.
  file(GLOB_RECURSE files RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    file(MD5 "${tree}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  file(REMOVE "${package}")
  execute_process(COMMAND "${DPKG_DEB}" --root-owner-group --build "${tree}" "${package}"
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot pack the planted tree")
  endif()
  run_lintian("${package}")
  file(REMOVE_RECURSE "${OUT_DIR}")
  string(REGEX MATCHALL "[EW]: [^\n]*" faults "${lintian_output}")
  if(lintian_result EQUAL 0
     OR NOT faults STREQUAL "E: brinvale: unstripped-binary-or-object [usr/bin/brinvale]")
    message(FATAL_ERROR "lintian should refuse the unstripped door and nothing else "
                        "(exit ${lintian_result}):\n${lintian_output}")
  endif()
  message("lintian refuses the planted door: ${faults}")
  return()
endif()

# The door kit's package: the library, the public headers, the pkg-config
# file, the CMake package and the example, lintian-clean as well.
file(GLOB kit_packages "${debs}/libbrinvale-door-dev_*.deb")
list(LENGTH kit_packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one libbrinvale-door-dev package in ${debs}: ${kit_packages}")
endif()
execute_process(COMMAND "${DPKG_DEB}" --contents ${kit_packages} OUTPUT_VARIABLE kit_contents)
# The door author is pointed to `brinvale watch`, which the program's package holds.
execute_process(COMMAND "${DPKG_DEB}" --field ${kit_packages} Recommends
                OUTPUT_VARIABLE kit_recommends OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT kit_recommends STREQUAL "brinvale")
  file(REMOVE_RECURSE "${OUT_DIR}")
  message(FATAL_ERROR "the kit's package recommends '${kit_recommends}', not brinvale")
endif()
run_lintian("${kit_packages}")
if(NOT lintian_result EQUAL 0)
  file(REMOVE_RECURSE "${OUT_DIR}")
  message(FATAL_ERROR "lintian refuses the kit's package (exit ${lintian_result}):\n${lintian_output}")
endif()
# Link-time bytecode in the archive ties a door to the one compiler release
# that wrote it; lintian tells of it only as information.
if(lintian_output MATCHES "static-link-time-optimization")
  file(REMOVE_RECURSE "${OUT_DIR}")
  message(FATAL_ERROR "the kit's archive holds link-time bytecode:\n${lintian_output}")
endif()
set(kit_doc "./usr/share/doc/libbrinvale-door-dev")
foreach(file IN ITEMS "/libbrinvale-door.a" "/pkgconfig/brinvale-door.pc"
                      "/cmake/BrinvaleDoor/BrinvaleDoorConfig.cmake" "./usr/include/brinvale/kit/kit.h"
                      "./usr/include/brinvale/door/door.h" "./usr/include/brinvale/kit/screens/input.h"
                      "./usr/include/brinvale/kit/sysop_keys.h" "${kit_doc}/copyright"
                      "${kit_doc}/examples/kit-door/kit_door.cc"
                      "${kit_doc}/examples/kit-door/NEWS.ANS" "${kit_doc}/examples/kit-door/NEWS.ASC"
                      "${kit_doc}/examples/kit-door/node1/DOOR32.SYS")
  string(FIND "${kit_contents}" "${file}\n" at)
  if(at EQUAL -1)
    file(REMOVE_RECURSE "${OUT_DIR}")
    message(FATAL_ERROR "the kit's package does not hold ${file}:\n${kit_contents}")
  endif()
endforeach()
# Each file belongs to one package only, or the two cannot be installed together.
if(kit_contents MATCHES "usr/bin/" OR kit_contents MATCHES "doc/brinvale/")
  message(FATAL_ERROR "the kit's package holds the program's files:\n${kit_contents}")
endif()

execute_process(COMMAND "${DPKG_DEB}" --contents ${package} OUTPUT_VARIABLE contents)
execute_process(COMMAND "${DPKG_DEB}" --field ${package} Package Maintainer Depends
                OUTPUT_VARIABLE fields)
run_lintian("${package}")
file(REMOVE_RECURSE "${OUT_DIR}")
if(contents MATCHES "include/brinvale" OR contents MATCHES "kit-door")
  message(FATAL_ERROR "the program's package holds the kit's files:\n${contents}")
endif()
if(NOT lintian_result EQUAL 0)
  message(FATAL_ERROR "lintian refuses the package (exit ${lintian_result}):\n${lintian_output}")
endif()
set(doc "./usr/share/doc/brinvale")
foreach(file IN ITEMS "./usr/bin/brinvale" "./usr/bin/brinvale-config"
                      "./usr/share/man/man1/brinvale.1.gz" "./usr/share/man/man1/brinvale-config.1.gz"
                      "${doc}/README.md.gz" "${doc}/copyright" "${doc}/changelog.gz"
                      "${doc}/examples/BRINVALE.CFG" "${doc}/examples/make-node.py"
                      "${doc}/examples/node1/DORINFO1.DEF" "${doc}/examples/node1/EXITINFO.BBS"
                      "${doc}/examples/bbs/LASTCALL.BBS")
  string(FIND "${contents}" " ${file}\n" at)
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
if(SHARED_RUNTIME AND NOT libraries MATCHES "libstdc\\+\\+\\.so\\.6")
  message(FATAL_ERROR "the door does not load the system's C++ runtime:\n${libraries}")
endif()
if(LINKED_RUNTIME AND libraries MATCHES "libstdc\\+\\+\\.so|libgcc_s\\.so")
  message(FATAL_ERROR "the door loads a shared C++ runtime instead of its own:\n${libraries}")
endif()
string(REGEX MATCHALL "=> (/[^ ]+)" resolved "${libraries}")
# And those it loads only when it needs them, which ldd does not see.
foreach(loaded IN LISTS LOADED_LIBRARIES)
  list(APPEND resolved "=> ${loaded}")
endforeach()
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
