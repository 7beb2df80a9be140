# Installs a text file compressed with gzip -9n, as Debian's policy asks of
# manual pages, changelogs and long documents: no name or time stamp in the
# header, so the same file always compresses to the same bytes.
#   brinvale_install_compressed(SOURCE NAME DESTINATION [COMPONENT NAME])
# installs SOURCE as DESTINATION/NAME.gz.
find_program(BRINVALE_GZIP gzip REQUIRED)

function(brinvale_install_compressed source name destination)
  get_filename_component(source ${source} ABSOLUTE)
  # Manual pages and the changelog are installed as written, and each names
  # the version it is for: a release that changes the project's version
  # without them stops here, naming the file.
  if(name MATCHES "\\.[1-9]$")
    file(STRINGS ${source} title LIMIT_COUNT 1 REGEX "^\\.TH ")
    set(wanted "\"Brinvale ${PROJECT_VERSION}\"")
  elseif(name STREQUAL "changelog")
    file(STRINGS ${source} title LIMIT_COUNT 1)
    set(wanted "(${PROJECT_VERSION})")
  endif()
  if(DEFINED wanted)
    string(FIND "${title}" "${wanted}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${source} is not for version ${PROJECT_VERSION}: '${title}'")
    endif()
  endif()
  set(copy ${CMAKE_BINARY_DIR}/compressed/${destination}/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                     COMMAND ${BRINVALE_GZIP} -9nf ${copy}
                     DEPENDS ${source}
                     COMMENT "Compressing ${name}"
                     VERBATIM)
  string(MAKE_C_IDENTIFIER "compressed_${destination}_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination} ${ARGN})
endfunction()
