# Read by cpack for each generator: the Debian package carries the note
# that tells lintian why the programs are static, and a copyright file that
# points to the licences on a Debian system; the RPM carries the copyright
# file of a plain install (component notice), which names no such path.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL textsort debian)
else()
  set(CPACK_COMPONENTS_ALL textsort notice)
endif()
