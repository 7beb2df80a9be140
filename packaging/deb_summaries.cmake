# Read by cpack: each Debian package's description begins with its own
# summary line, so the project's one summary must not be put before both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
