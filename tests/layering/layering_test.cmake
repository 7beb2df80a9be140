# Holds the folders to their layers: a library links only layers below it,
# a source includes only its own layer's headers and those of the layers its
# library links, only platform/ includes the operating system's headers, and
# the rooms of platform/ (platform/line, platform/seam...) and of door/
# (door/drop_files) and of kit/ (kit/screens) are layers of their own,
# ordered as the others; and
# a library made of layers for others holds exactly its top layer's reach.
#   cmake -DSOURCE_DIR=... -DLAYERS_FILE=... -P layering_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${LAYERS_FILE})

# Headers that mean talking to the OS directly; the C++ library's own
# headers are portable and stay allowed everywhere, except <cstdlib>, whose
# environment, exit and system calls are the process's.
set(os_headers "cstdlib|stdlib\\.h|unistd\\.h|fcntl\\.h|poll\\.h|signal\\.h|termios\\.h|dirent\\.h|netdb\\.h|syslog\\.h|dlfcn\\.h|pwd\\.h|curses\\.h|ncursesw?/|sys/|arpa/|netinet/|linux/|pty\\.h|time\\.h|filesystem|csignal")

set(faults)
set(rank 0)
foreach(layer IN LISTS LAYERS)
  set(rank_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

foreach(layer IN LISTS LAYERS)
  foreach(reached IN LISTS REACHES_${layer})
    if(NOT rank_${reached} LESS rank_${layer})
      list(APPEND faults "${layer}/ links ${reached}/, which is not below it")
    endif()
  endforeach()
  file(GLOB sources ${SOURCE_DIR}/${layer}/*.cc ${SOURCE_DIR}/${layer}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
    foreach(line IN LISTS includes)
      set(target)
      if(line MATCHES "#[ \t]*include[ \t]*\"(platform/[^/\"]+)/")
        set(target ${CMAKE_MATCH_1})
      elseif(line MATCHES "#[ \t]*include[ \t]*\"(([^/\"]+)/[^/\"]+)/")
        # A room of another layer (door/drop_files) is a layer of its own.
        if(CMAKE_MATCH_1 IN_LIST LAYERS)
          set(target ${CMAKE_MATCH_1})
        else()
          set(target ${CMAKE_MATCH_2})
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/")
        set(target ${CMAKE_MATCH_1})
      endif()
      if(target)
        if(NOT target STREQUAL layer AND NOT target IN_LIST REACHES_${layer})
          list(APPEND faults "${name}: ${line} reaches ${target}/, which ${layer}/ does not link")
        endif()
      elseif(NOT layer MATCHES "^platform(/|$)" AND line MATCHES "<(${os_headers})")
        list(APPEND faults "${name}: ${line} talks to the OS outside platform/")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every source of platform/ is in one of its rooms, so none escapes the check.
file(GLOB loose ${SOURCE_DIR}/platform/*.cc ${SOURCE_DIR}/platform/*.h)
foreach(source IN LISTS loose)
  file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
  list(APPEND faults "${name} is in no room of platform/")
endforeach()

# A library made of layers for others holds its top layer and what that
# reaches: a missing one leaves its users' links short, any other brings in
# what is not theirs, such as the program's settings and reports.
foreach(package IN LISTS PACKAGES)
  set(top ${PACKAGE_TOP_${package}})
  set(needed ${top} ${REACHES_${top}})
  foreach(layer IN LISTS PACKAGE_LAYERS_${package})
    if(NOT layer IN_LIST needed)
      list(APPEND faults "${package} holds ${layer}/, which ${top}/ does not reach")
    endif()
  endforeach()
  foreach(layer IN LISTS needed)
    if(NOT layer IN_LIST PACKAGE_LAYERS_${package})
      list(APPEND faults "${package} lacks ${layer}/, which ${top}/ reaches")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
list(LENGTH LAYERS count)
message(STATUS "Layering holds for ${count} layers")
