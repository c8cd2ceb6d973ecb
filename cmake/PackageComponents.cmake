# Read by cpack for each generator: the Debian package also carries the note
# that tells lintian why the programs are static; the RPM does not.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL textsort debian)
else()
  set(CPACK_COMPONENTS_ALL textsort)
endif()
