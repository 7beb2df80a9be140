# Read by cpack before it makes each package.

# Each Debian package's description begins with its own summary line, so the
# project's one summary must not be put before both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")

# Without dpkg-shlibdeps cpack would write a Depends line without the C
# library and the C++ runtime, and the package would install where the door
# cannot start. It is looked for on the PATH, where it finds dpkg in turn.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  find_program(BRINVALE_DPKG_SHLIBDEPS dpkg-shlibdeps NO_CMAKE_SYSTEM_PATH)
  if(NOT BRINVALE_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found: it names the libraries the package depends "
                        "on; install it (apt-get install dpkg-dev) and make the package again")
  endif()
endif()
