# find_package(BrinvaleDoor) gives Brinvale::door, the door kit's static
# library with its headers; the sysop's screen needs ncursesw beside it.
include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
if(NOT TARGET PkgConfig::NCURSESW)
  pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET GLOBAL ncursesw)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/BrinvaleDoorTargets.cmake")
