# Read by cpack for each generator it runs. The Debian package is built from debian/ with
# dpkg-buildpackage (see the README); a second way to build one would drift from it.
if(CPACK_GENERATOR STREQUAL "DEB")
  message(FATAL_ERROR "the Debian package is built with dpkg-buildpackage from debian/, not with CPack")
endif()
