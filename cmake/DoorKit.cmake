# brinvale-door: the kit and every layer below it in one static archive, so
# that a door links one library; the program's settings, reports and entry
# are not in it.
set(BRINVALE_KIT_LAYERS kit door watch platform page codec codepage)
add_library(brinvale-door STATIC)
foreach(layer IN LISTS BRINVALE_KIT_LAYERS)
  target_sources(brinvale-door PRIVATE $<TARGET_OBJECTS:brinvale_${layer}>)
endforeach()
set_target_properties(brinvale-door PROPERTIES EXPORT_NAME door)
target_compile_features(brinvale-door INTERFACE cxx_std_20)
target_include_directories(brinvale-door INTERFACE
                           $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/brinvale>)
target_link_libraries(brinvale-door INTERFACE PkgConfig::NCURSESW)
add_library(Brinvale::door ALIAS brinvale-door)
