# brinvale-door: the kit and every layer below it in one static archive, so
# that a door links one library; the program's settings, reports and entry
# are not in it.
set(BRINVALE_KIT_LAYERS kit kit/screens door/drop_files door watch ${BRINVALE_PLATFORM_ROOMS} page codec codepage)
brinvale_package_layers(brinvale-door kit ${BRINVALE_KIT_LAYERS})
add_library(brinvale-door STATIC)
foreach(layer IN LISTS BRINVALE_KIT_LAYERS)
  brinvale_layer_target(${layer} target)
  target_sources(brinvale-door PRIVATE $<TARGET_OBJECTS:${target}>)
endforeach()
set_target_properties(brinvale-door PROPERTIES EXPORT_NAME door)
# A door author links the archive with whichever compiler they have, with or
# without link-time optimisation of their own, so it holds machine code only.
# GCC's link-time bytecode is read by that one GCC release alone, and refers
# to debug sections that a stripped package no longer has; its fat objects
# hold the same code compiled without it, which is what stays. A compiler
# whose link-time objects are bytecode alone builds the kit's layers without
# link-time optimisation instead.
if(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_custom_command(TARGET brinvale-door POST_BUILD
                       COMMAND ${CMAKE_OBJCOPY} --remove-section=.gnu.lto_*
                               --remove-section=.gnu.debuglto_* $<TARGET_FILE:brinvale-door>
                       VERBATIM)
  else()
    foreach(layer IN LISTS BRINVALE_KIT_LAYERS)
      brinvale_layer_target(${layer} target)
      set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF
                            INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO OFF
                            INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL OFF)
    endforeach()
  endif()
endif()
target_compile_features(brinvale-door INTERFACE cxx_std_20)
target_include_directories(brinvale-door INTERFACE
                           $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                           $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/brinvale>)
target_link_libraries(brinvale-door INTERFACE PkgConfig::NCURSESW)
add_library(Brinvale::door ALIAS brinvale-door)

# What a door author installs: the library, the public headers (the kit's
# call and the door layer's record and operations; nothing internal), a
# pkg-config file and a CMake package.
set(BRINVALE_KIT_COMPONENT dev)
# The library and its .pc file go where Debian keeps a machine's own, so
# that a cross build's pkg-config finds the right one.
set(BRINVALE_KIT_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND BRINVALE_KIT_LIBDIR STREQUAL "lib")
  set(BRINVALE_KIT_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
install(TARGETS brinvale-door EXPORT BrinvaleDoorTargets
        ARCHIVE DESTINATION ${BRINVALE_KIT_LIBDIR} COMPONENT ${BRINVALE_KIT_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/door/door.h ${PROJECT_SOURCE_DIR}/door/door_text.h
              ${PROJECT_SOURCE_DIR}/door/text.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brinvale/door COMPONENT ${BRINVALE_KIT_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/kit/kit.h ${PROJECT_SOURCE_DIR}/kit/chat.h
              ${PROJECT_SOURCE_DIR}/kit/door_definition.h ${PROJECT_SOURCE_DIR}/kit/run_program.h
              ${PROJECT_SOURCE_DIR}/kit/shared_data.h ${PROJECT_SOURCE_DIR}/kit/sysop_keys.h
              ${PROJECT_SOURCE_DIR}/kit/sysop_notes.h ${PROJECT_BINARY_DIR}/generated/kit/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brinvale/kit COMPONENT ${BRINVALE_KIT_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/kit/screens/display_files.h ${PROJECT_SOURCE_DIR}/kit/screens/input.h
              ${PROJECT_SOURCE_DIR}/kit/screens/lightbar.h ${PROJECT_SOURCE_DIR}/kit/screens/message_editor.h
              ${PROJECT_SOURCE_DIR}/kit/screens/windows.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brinvale/kit/screens COMPONENT ${BRINVALE_KIT_COMPONENT})
# Relative to the .pc file's own directory, so the kit works wherever its
# prefix is unpacked.
file(RELATIVE_PATH BRINVALE_PC_TO_PREFIX /prefix/${BRINVALE_KIT_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/packaging/kit/brinvale-door.pc.in
               ${PROJECT_BINARY_DIR}/brinvale-door.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/brinvale-door.pc
        DESTINATION ${BRINVALE_KIT_LIBDIR}/pkgconfig COMPONENT ${BRINVALE_KIT_COMPONENT})
set(BRINVALE_KIT_CMAKEDIR ${BRINVALE_KIT_LIBDIR}/cmake/BrinvaleDoor)
install(EXPORT BrinvaleDoorTargets NAMESPACE Brinvale:: DESTINATION ${BRINVALE_KIT_CMAKEDIR}
        COMPONENT ${BRINVALE_KIT_COMPONENT})
include(CMakePackageConfigHelpers)
# The major number is the promise: a door built on 1.x builds on any later 1.y.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/BrinvaleDoorConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kit/BrinvaleDoorConfig.cmake
              ${PROJECT_BINARY_DIR}/BrinvaleDoorConfigVersion.cmake
        DESTINATION ${BRINVALE_KIT_CMAKEDIR} COMPONENT ${BRINVALE_KIT_COMPONENT})
set(BRINVALE_KIT_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libbrinvale-door-dev)
# The example with a node to run it on: its news display files beside it, in
# the directory it is run from, and a drop file of a local caller.
set(kit_example ${PROJECT_SOURCE_DIR}/examples/kit-door)
install(FILES ${kit_example}/kit_door.cc ${kit_example}/CMakeLists.txt ${kit_example}/NEWS.ANS
              ${kit_example}/NEWS.ASC
        DESTINATION ${BRINVALE_KIT_DOCDIR}/examples/kit-door COMPONENT ${BRINVALE_KIT_COMPONENT})
install(FILES ${kit_example}/node1/DOOR32.SYS
        DESTINATION ${BRINVALE_KIT_DOCDIR}/examples/kit-door/node1
        COMPONENT ${BRINVALE_KIT_COMPONENT})
# The tools door, which shows the kit's larger tools from a menu, runs on the
# same local caller's node.
set(tools_example ${PROJECT_SOURCE_DIR}/examples/tools-door)
install(FILES ${tools_example}/CMakeLists.txt ${tools_example}/tools.h
              ${tools_example}/tools_door.cc ${tools_example}/lightbar_tool.cc
              ${tools_example}/windows_tool.cc ${tools_example}/editor_tool.cc
              ${tools_example}/page_tool.cc ${tools_example}/shared_tool.cc
              ${tools_example}/transfer_tool.cc
        DESTINATION ${BRINVALE_KIT_DOCDIR}/examples/tools-door COMPONENT ${BRINVALE_KIT_COMPONENT})
install(FILES ${kit_example}/node1/DOOR32.SYS
        DESTINATION ${BRINVALE_KIT_DOCDIR}/examples/tools-door/node1
        COMPONENT ${BRINVALE_KIT_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${BRINVALE_KIT_DOCDIR}
        COMPONENT ${BRINVALE_KIT_COMPONENT})
brinvale_install_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog changelog
                            ${BRINVALE_KIT_DOCDIR} COMPONENT ${BRINVALE_KIT_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/docs/door-kit.md DESTINATION ${BRINVALE_KIT_DOCDIR}
        COMPONENT ${BRINVALE_KIT_COMPONENT})
