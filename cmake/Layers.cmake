# A layer's library: brinvale_door for door/, brinvale_platform_line for the
# room platform/line/, brinvale_door_drop_files for door/drop_files/,
# brinvale_kit_screens for kit/screens/.
function(brinvale_layer_target layer out)
  string(REPLACE "/" "_" name "${layer}")
  set(${out} brinvale_${name} PARENT_SCOPE)
endfunction()

# Writes each layer's place and the layers its library reaches through its
# links, for the test that holds every #include to that graph. A library
# that only gathers others (brinvale_platform, the whole platform) is passed
# through, never named.
function(brinvale_reached target out)
  set(seen)
  set(passed)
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
        if(link MATCHES "^brinvale_" AND TARGET ${link} AND NOT link IN_LIST seen
           AND NOT link IN_LIST passed)
          get_target_property(type ${link} TYPE)
          if(type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND passed ${link})
          else()
            list(APPEND seen ${link})
          endif()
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
    brinvale_layer_target(${layer} target)
    brinvale_reached(${target} reached)
    list(TRANSFORM reached REPLACE "^brinvale_platform_" "platform/")
    list(TRANSFORM reached REPLACE "^brinvale_door_" "door/")
    list(TRANSFORM reached REPLACE "^brinvale_kit_" "kit/")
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
