# Unpacks the door kit's Debian package as a door author gets it and builds
# the guide's minimal door and the packaged example against exactly what the
# package holds: with g++ and with clang++, by the guide's pkg-config command
# and by its CMake lines, with and without -flto of the author's own, and the
# packaged tools door by its CMake lines with each compiler. Each door then
# runs on the packaged example's node with the caller on a socket.
# Run as: cmake -DPACKAGES_DIR=... -DOUT_DIR=... -DSOCKET_CALLER=... -P
cmake_minimum_required(VERSION 3.25)

find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("dpkg-deb not found: the package check is skipped")
  return()
endif()
find_program(PKG_CONFIG pkg-config REQUIRED)
find_program(GXX g++)
find_program(CLANGXX clang++)
if(NOT GXX OR NOT CLANGXX)
  message(FATAL_ERROR "the kit is built with both compilers a door author has: g++ (${GXX}) "
                      "and clang++ (${CLANGXX})")
endif()

file(REMOVE_RECURSE "${OUT_DIR}")
file(GLOB kit_packages "${PACKAGES_DIR}/libbrinvale-door-dev_*.deb")
list(LENGTH kit_packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one libbrinvale-door-dev package in ${PACKAGES_DIR}: ${kit_packages}")
endif()
set(root "${OUT_DIR}/root")
file(MAKE_DIRECTORY "${root}")
execute_process(COMMAND "${DPKG_DEB}" -x ${kit_packages} "${root}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot unpack ${kit_packages}")
endif()
set(doc "${root}/usr/share/doc/libbrinvale-door-dev")
file(GLOB_RECURSE pc_files "${root}/*/brinvale-door.pc")
if(NOT pc_files)
  message(FATAL_ERROR "the kit's package holds no brinvale-door.pc")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")

# The guide's section "A minimal door", as the package gives it: the door's
# code, the pkg-config command and the CMake lines.
file(READ "${doc}/door-kit.md" guide)
string(FIND "${guide}" "\n## A minimal door\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the packaged guide has no section \"A minimal door\"")
endif()
math(EXPR at "${at} + 1")
string(SUBSTRING "${guide}" ${at} -1 section)
string(FIND "${section}" "\n## " next)
string(SUBSTRING "${section}" 0 ${next} section)
string(FIND "${section}" "```cpp\n" code_at)
string(REGEX MATCH "\n    (c\\+\\+ [^\n]*hello_door\\.cc[^\n]*)" command "${section}")
set(command "${CMAKE_MATCH_1}")
string(FIND "${section}" "or with CMake:\n\n" cmake_at)
if(code_at EQUAL -1 OR cmake_at EQUAL -1 OR NOT command)
  message(FATAL_ERROR "the guide's minimal door is not where it was:\n${section}")
endif()
math(EXPR code_at "${code_at} + 7")
string(SUBSTRING "${section}" ${code_at} -1 code)
string(FIND "${code}" "\n```" to)
string(SUBSTRING "${code}" 0 ${to} code)
string(SUBSTRING "${section}" ${cmake_at} -1 cmake_lines)
string(REGEX MATCH "\n\n((    [^\n]+\n)+)" cmake_lines "${cmake_lines}")
string(REPLACE "\n    " "\n" cmake_lines "\n${CMAKE_MATCH_1}")
if(NOT code MATCHES "int main" OR NOT cmake_lines MATCHES "find_package")
  message(FATAL_ERROR "the guide's door or CMake lines are not whole:\n${code}\n${cmake_lines}")
endif()

# A door's sources as its author has them: the guide's door in a directory of
# its own, and the example copied out of the package with its node.
set(hello "${OUT_DIR}/hello-door")
file(WRITE "${hello}/hello_door.cc" "${code}\n")
file(WRITE "${hello}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
                                     "project(HelloDoor LANGUAGES CXX)\n"
                                     "add_executable(hello-door hello_door.cc)\n${cmake_lines}")
set(example "${OUT_DIR}/kit-door")
file(COPY "${doc}/examples/kit-door/" DESTINATION "${example}")

set(watch "${OUT_DIR}/watch")
file(MAKE_DIRECTORY "${watch}")
# The node's drop file is a local caller's; --speed makes the caller the one
# on the socket.
set(door_arguments --speed=38400 --log=none --watch-dir=${watch} node1)
set(hello_talk "--expect=Hello, Jamie Newcomer!" "--expect=Press any key to return to the BBS... "
               "--send=\\r")
set(example_talk "--expect=Hello, Jamie Newcomer!" "--expect=News from the sysop"
                 "--expect=Your handle for the poll: " "--send=\\r" "--expect=(Y/n) " --send=y
                 "--expect=Glad to hear it" "--expect=Stars: " --send=3
                 "--expect=Returning you to the BBS")

set(built 0)
foreach(door IN ITEMS hello example)
  if(door STREQUAL "hello")
    set(sources "${hello}")
    set(source hello_door.cc)
    set(program hello-door)
    set(talk ${hello_talk})
  else()
    set(sources "${example}")
    set(source kit_door.cc)
    set(program kit-door)
    set(talk ${example_talk})
  endif()
  foreach(compiler IN ITEMS "${GXX}" "${CLANGXX}")
    get_filename_component(compiler_name "${compiler}" NAME)
    foreach(flags IN ITEMS "" "-flto")
      set(how "${door} with ${compiler_name} ${flags}")
      set(tree "${OUT_DIR}/builds/${door}-${compiler_name}${flags}")
      file(MAKE_DIRECTORY "${tree}/pkg-config")

      # The guide's command, with this compiler and these flags for its c++.
      string(REGEX REPLACE "^c\\+\\+ " "\"$CXX\" $FLAGS " line "${command}")
      string(REPLACE "hello_door.cc" "\"$SOURCE\"" line "${line}")
      string(REPLACE "hello-door" "${program}" line "${line}")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env CXX=${compiler} FLAGS=${flags}
                              SOURCE=${sources}/${source} sh -c "${line}"
                      WORKING_DIRECTORY "${tree}/pkg-config"
                      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(NOT result EQUAL 0)
        string(SUBSTRING "${output}" 0 3000 output)
        message(FATAL_ERROR "${how} does not build by pkg-config (${line}):\n${output}")
      endif()

      execute_process(COMMAND "${CMAKE_COMMAND}" -S "${sources}" -B "${tree}/cmake" -G Ninja
                              "-DCMAKE_PREFIX_PATH=${root}/usr" "-DCMAKE_CXX_COMPILER=${compiler}"
                              "-DCMAKE_CXX_FLAGS=${flags}"
                      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(result EQUAL 0)
        execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}/cmake"
                        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
      endif()
      if(NOT result EQUAL 0)
        string(SUBSTRING "${output}" 0 3000 output)
        message(FATAL_ERROR "${how} does not build by CMake:\n${output}")
      endif()

      foreach(way IN ITEMS pkg-config cmake)
        execute_process(COMMAND "${SOCKET_CALLER}" "${example}" ${talk} --
                                "${tree}/${way}/${program}" ${door_arguments}
                        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
                        TIMEOUT 60)
        if(NOT result EQUAL 0)
          message(FATAL_ERROR "${how}, built by ${way}, does not run on a socket:\n${output}")
        endif()
        math(EXPR built "${built} + 1")
      endforeach()
    endforeach()
  endforeach()
endforeach()
# The tools door, copied out of the package with its node, built by its own
# CMake lines with each compiler; its caller tries the windows and goes.
set(tools "${OUT_DIR}/tools-door")
file(COPY "${doc}/examples/tools-door/" DESTINATION "${tools}")
set(tools_talk "--expect=Your choice: " --send=W "--expect=Colour" --send=g
               "--expect=You picked Green." --send=x "--expect=the windows are gone."
               "--expect=Press Enter: " "--send=\\r" "--expect=Your choice: " --send=Q
               "--expect=Returning you to the BBS")
foreach(compiler IN ITEMS "${GXX}" "${CLANGXX}")
  get_filename_component(compiler_name "${compiler}" NAME)
  set(tree "${OUT_DIR}/builds/tools-${compiler_name}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tools}" -B "${tree}" -G Ninja
                          "-DCMAKE_PREFIX_PATH=${root}/usr" "-DCMAKE_CXX_COMPILER=${compiler}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  if(NOT result EQUAL 0)
    string(SUBSTRING "${output}" 0 3000 output)
    message(FATAL_ERROR "the tools door does not build with ${compiler_name} by CMake:\n${output}")
  endif()
  execute_process(COMMAND "${SOCKET_CALLER}" "${tools}" ${tools_talk} --
                          "${tree}/tools-door" ${door_arguments}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the tools door built with ${compiler_name} does not run on a socket:\n"
                        "${output}")
  endif()
  math(EXPR built "${built} + 1")
endforeach()

file(REMOVE_RECURSE "${OUT_DIR}")
message("${built} doors built against the kit's package and run on a socket")
