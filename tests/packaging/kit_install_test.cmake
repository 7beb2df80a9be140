# Installs the door kit alone into a scratch prefix and builds the example
# door out of the tree against it twice, found by pkg-config and by
# find_package, then runs each build once as a BBS would.
# Run as: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DCXX=... [-DFLAGS=...] -P
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}/usr"
                        --component dev
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install --component dev failed (${result}):\n${output}")
endif()
set(usr "${PREFIX}/usr")

# Only what a door includes is public; the layers' other headers stay inside.
file(GLOB_RECURSE headers RELATIVE "${usr}/include" "${usr}/include/*")
list(SORT headers)
if(NOT headers STREQUAL
   "brinvale/door/door.h;brinvale/door/door_text.h;brinvale/door/text.h;brinvale/kit/chat.h;brinvale/kit/door_definition.h;brinvale/kit/kit.h;brinvale/kit/run_program.h;brinvale/kit/screens/display_files.h;brinvale/kit/screens/input.h;brinvale/kit/screens/lightbar.h;brinvale/kit/screens/message_editor.h;brinvale/kit/screens/windows.h;brinvale/kit/shared_data.h;brinvale/kit/sysop_keys.h;brinvale/kit/sysop_notes.h;brinvale/kit/version.h")
  message(FATAL_ERROR "the kit installs these headers: ${headers}")
endif()
file(GLOB_RECURSE programs "${usr}/bin/*")
if(programs)
  message(FATAL_ERROR "the kit alone installs programs: ${programs}")
endif()

# A drop directory with a caller on standard input, who keeps the handle,
# answers Y and gives 3 stars, all typed ahead.
set(node "${PREFIX}/node1")
file(WRITE "${node}/DORINFO1.DEF" "TEST BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
                                  "ANN\r\nOTHER\r\nTOWN\r\n1\r\n100\r\n30\r\n")
# The keys wait in a pipe that stays open until the door has ended, as a
# caller's line does; a file's end would be a caller who hung up.
function(run_door door how)
  execute_process(COMMAND sh -c "keys=\"$3/keys\"; rm -f \"$keys\"; mkfifo \"$keys\" || exit 99
                                 \"$0\" \"$1\" --log=none \"--watch-dir=$2\" < \"$keys\" & door=$!
                                 exec 3> \"$keys\"; printf '\\ry3' >&3; wait $door"
                          "${door}" "${node}" "${PREFIX}/watch" "${PREFIX}"
                  OUTPUT_VARIABLE caller ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 30)
  if(NOT result EQUAL 0 OR NOT caller MATCHES "Hello, Ann Other!"
     OR NOT caller MATCHES "Glad to hear it" OR NOT caller MATCHES "Returning you to the BBS")
    message(FATAL_ERROR "the door built ${how} did not run (exit ${result}):\n${caller}\n${errors}")
  endif()
endfunction()

find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_files "${usr}/*/brinvale-door.pc")
if(NOT pc_files)
  message(FATAL_ERROR "no brinvale-door.pc installed")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs brinvale-door
                RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE errors
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not find brinvale-door: ${errors}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
set(by_pkg_config "${PREFIX}/kit-door-pkg-config")
execute_process(COMMAND "${CXX}" -std=c++20 ${extra} "${SOURCE_DIR}/examples/kit-door/kit_door.cc"
                        ${flags} -o "${by_pkg_config}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the example does not build by pkg-config (${result}):\n${output}")
endif()
run_door("${by_pkg_config}" "by pkg-config")

set(tree "${PREFIX}/build")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/examples/kit-door" -B "${tree}"
                        "-DCMAKE_PREFIX_PATH=${usr}" "-DCMAKE_CXX_COMPILER=${CXX}"
                        "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the example does not build by find_package (${result}):\n${output}")
endif()
run_door("${tree}/kit-door" "by find_package")
file(REMOVE_RECURSE "${PREFIX}")
