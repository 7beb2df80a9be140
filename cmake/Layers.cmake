# Writes each layer's place and the layers its library reaches through its
# links, for the test that holds every #include to that graph.
function(brinvale_reached target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${current} ${property})
      if(NOT links)
        continue()
      endif()
      # Only a library's own target; the first pass takes private links too,
      # since the library's sources may include what they link privately.
      if(property STREQUAL "LINK_LIBRARIES" AND NOT current STREQUAL target)
        continue()
      endif()
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(link MATCHES "^brinvale_" AND TARGET ${link} AND NOT link IN_LIST seen)
          list(APPEND seen ${link})
          list(APPEND queue ${link})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A library made for others out of layers, as brinvale_package_layers named
# it, goes into the file beside the layers, for the test to hold it to the
# layer it is built on.
#   brinvale_write_layers(FILE LAYER... [PACKAGES NAME...])
function(brinvale_write_layers file)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PACKAGES")
  set(text "set(LAYERS ${arg_UNPARSED_ARGUMENTS})\n")
  foreach(layer IN LISTS arg_UNPARSED_ARGUMENTS)
    brinvale_reached(brinvale_${layer} reached)
    list(TRANSFORM reached REPLACE "^brinvale_" "")
    string(APPEND text "set(REACHES_${layer} ${reached})\n")
  endforeach()
  string(APPEND text "set(PACKAGES ${arg_PACKAGES})\n")
  foreach(package IN LISTS arg_PACKAGES)
    get_property(top GLOBAL PROPERTY BRINVALE_PACKAGE_TOP_${package})
    get_property(layers GLOBAL PROPERTY BRINVALE_PACKAGE_LAYERS_${package})
    string(APPEND text "set(PACKAGE_TOP_${package} ${top})\n")
    string(APPEND text "set(PACKAGE_LAYERS_${package} ${layers})\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# Notes that the library NAME is made of the objects of these layers, TOP
# being the one its users call: it must hold TOP and all TOP reaches, and
# nothing else, or a door that links it alone would miss code or carry
# the program's.
#   brinvale_package_layers(NAME TOP LAYER...)
function(brinvale_package_layers name top)
  set_property(GLOBAL PROPERTY BRINVALE_PACKAGE_TOP_${name} ${top})
  set_property(GLOBAL PROPERTY BRINVALE_PACKAGE_LAYERS_${name} ${ARGN})
endfunction()
