# Installs the build into a fresh prefix and checks what a sysop gets there:
# the program that runs, a manual page that documents its options, and the
# documents and demo node beside them.
# Run as: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DPART=install|manual -P
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(program "${PREFIX}/bin/brinvale")
set(docs "${PREFIX}/share/doc/brinvale")
set(compressed "${PREFIX}/share/man/man1/brinvale.1.gz")
set(manual "${PREFIX}/brinvale.1")
find_program(GZIP gzip REQUIRED)
if(EXISTS "${compressed}")
  execute_process(COMMAND "${GZIP}" -dc "${compressed}" OUTPUT_FILE "${manual}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip cannot read ${compressed}")
  endif()
endif()

if(PART STREQUAL "install")
  set(compressed_files "${compressed}" "${PREFIX}/share/man/man1/brinvale-config.1.gz"
                       "${docs}/README.md.gz" "${docs}/changelog.gz")
  foreach(file IN ITEMS "${program}" ${compressed_files} "${docs}/copyright"
                        "${docs}/examples/BRINVALE.CFG" "${docs}/examples/make-node.py"
                        "${docs}/examples/node1/DORINFO1.DEF" "${docs}/examples/node1/EXITINFO.BBS"
                        "${docs}/examples/bbs/LASTCALL.BBS")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  # Compressed as gzip -9n does: no file name or time stamp in the header, so
  # a rebuild gives the same bytes (flags at byte 3, the time in bytes 4-7).
  foreach(file IN LISTS compressed_files)
    file(READ "${file}" header HEX LIMIT 10)
    if(NOT header MATCHES "^1f8b08000000000002")
      message(FATAL_ERROR "${file} is not compressed as by gzip -9n: header ${header}")
    endif()
  endforeach()
  foreach(example IN ITEMS BRINVALE.CFG node1/DORINFO1.DEF node1/EXITINFO.BBS bbs/LASTCALL.BBS)
    file(SHA256 "${docs}/examples/${example}" installed)
    file(SHA256 "${SOURCE_DIR}/examples/${example}" written)
    if(NOT installed STREQUAL written)
      message(FATAL_ERROR "the installed example ${example} differs from examples/")
    endif()
  endforeach()
  execute_process(COMMAND "${program}" --version RESULT_VARIABLE result OUTPUT_VARIABLE version)
  if(NOT result EQUAL 0 OR NOT version MATCHES "^Brinvale [0-9]+\\.[0-9]+\n$")
    message(FATAL_ERROR "the installed program does not run: exit ${result}, output '${version}'")
  endif()
  foreach(page IN ITEMS brinvale.1 brinvale-config.1)
    execute_process(COMMAND "${GZIP}" -dc "${PREFIX}/share/man/man1/${page}.gz"
                    OUTPUT_VARIABLE installed RESULT_VARIABLE result)
    file(READ "${SOURCE_DIR}/man/${page}" written)
    if(NOT result EQUAL 0 OR NOT installed STREQUAL written)
      message(FATAL_ERROR "the installed manual page ${page} differs from man/${page}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${PREFIX}")
  return()
endif()

# PART manual: every option and command of the program's own help is in the
# manual page, and the page is valid roff.
execute_process(COMMAND "${program}" --help RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "brinvale --help failed with ${result}")
endif()
file(READ "${manual}" page)
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
list(LENGTH options count)
if(count LESS 10)
  message(FATAL_ERROR "brinvale --help names only ${count} options:\n${help}")
endif()
set(missing "")
foreach(option IN LISTS options)
  # Documented means set in bold on a line of its own, as an item or in the
  # synopsis, not only mentioned in an example; roff writes a hyphen as \-.
  string(REPLACE "-" "\\\\-" written "${option}")
  if(NOT page MATCHES "\n\\.B[IR]?[^\n]*${written}")
    list(APPEND missing "${option}")
  endif()
endforeach()
foreach(command IN ITEMS "B brinvale report" "B brinvale watch" "SH EXIT STATUS" "SH FILES")
  string(FIND "${page}" ".${command}" at)
  if(at EQUAL -1)
    list(APPEND missing ".${command}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the manual page does not document: ${missing}")
endif()

find_program(GROFF groff)
if(NOT GROFF)
  file(REMOVE_RECURSE "${PREFIX}")
  message("groff not found: the roff check is skipped")
  return()
endif()
execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${manual}"
                RESULT_VARIABLE result ERROR_VARIABLE warnings)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff finds fault with the manual page (${result}):\n${warnings}")
endif()
