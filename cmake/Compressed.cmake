# Installs a text file compressed with gzip -9n, as Debian's policy asks of
# manual pages, changelogs and long documents: no name or time stamp in the
# header, so the same file always compresses to the same bytes.
#   brinvale_install_compressed(SOURCE NAME DESTINATION [COMPONENT NAME])
# installs SOURCE as DESTINATION/NAME.gz.
find_program(BRINVALE_GZIP gzip REQUIRED)

function(brinvale_install_compressed source name destination)
  get_filename_component(source ${source} ABSOLUTE)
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
