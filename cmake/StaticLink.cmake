# -DBRINVALE_STATIC=ON: a fully static program can link no shared library,
# while pkg-config's imported targets name the shared ones. Each module's
# target is pointed at its archives instead, and a module whose archive is
# missing stops the configuration, naming the programs that need it, rather
# than a link failing later with "attempted static link of dynamic object".
function(brinvale_link_statically module needed_by)
  if(NOT BRINVALE_STATIC)
    return()
  endif()
  set(missing)
  foreach(library IN LISTS ${module}_STATIC_LIBRARIES)
    find_library(brinvale_archive_${library} NAMES lib${library}.a
                 HINTS ${${module}_STATIC_LIBRARY_DIRS} NO_CACHE)
    if(NOT brinvale_archive_${library})
      list(APPEND missing lib${library}.a)
    endif()
  endforeach()
  if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    message(FATAL_ERROR "-DBRINVALE_STATIC=ON cannot link ${needed_by}: ${module} has no static "
                        "archive (${missing} not found). Install the static library, or "
                        "build without -DBRINVALE_STATIC.")
  endif()
  set_property(TARGET PkgConfig::${module} PROPERTY INTERFACE_LINK_LIBRARIES
               ${${module}_STATIC_LIBRARIES})
  set_property(TARGET PkgConfig::${module} PROPERTY INTERFACE_LINK_DIRECTORIES
               ${${module}_STATIC_LIBRARY_DIRS})
endfunction()
