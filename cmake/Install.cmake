# Installation and Debian packaging of mirodane and karvelin.
#
# Included by the top-level CMakeLists.txt once the targets mirodane and
# karvelin exist:
#   include(cmake/Install.cmake)
#
#   cmake --install build --prefix /usr/local    installs the programs, their
#                                                 manual pages and README.md
#   cd build && cpack -G DEB                      builds mirodane_2.3.0_<arch>.deb
#
# Installed files (relative to the prefix):
#   ${CMAKE_INSTALL_BINDIR}/mirodane, ${CMAKE_INSTALL_BINDIR}/karvelin
#   ${CMAKE_INSTALL_MANDIR}/man1/mirodane.1, ${CMAKE_INSTALL_MANDIR}/man1/karvelin.1
#   ${CMAKE_INSTALL_DOCDIR}/README.md
# .ci/check-install.sh checks exactly this list and the package contents.

include_guard(GLOBAL)
if(WIN32)
  return()  # the Windows build packages itself: cmake/PackageWindows.cmake
endif()
include(GNUInstallDirs)

foreach(_textsort_program IN ITEMS mirodane karvelin)
  if(NOT TARGET ${_textsort_program})
    message(FATAL_ERROR
      "cmake/Install.cmake: target '${_textsort_program}' is not defined; "
      "include this file after the targets are created")
  endif()
endforeach()
unset(_textsort_program)

get_filename_component(_textsort_root "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)

install(TARGETS mirodane karvelin
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES
    ${_textsort_root}/man/mirodane.1
    ${_textsort_root}/man/karvelin.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${_textsort_root}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

unset(_textsort_root)

# ---- Debian package --------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirodane)
set(CPACK_PACKAGE_VERSION_MAJOR 2)
set(CPACK_PACKAGE_VERSION_MINOR 3)
set(CPACK_PACKAGE_VERSION_PATCH 0)
set(CPACK_PACKAGE_VERSION 2.3.0)
if(NOT DEFINED CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "mirodane maintainers <mirodane@localhost>")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "sort the lines or the paragraphs of a text file")
set(CPACK_PACKAGE_DESCRIPTION
  "mirodane sorts the lines of a text file and karvelin its paragraphs, by a
key of columns (and for paragraphs, of lines) that the user defines, in
ascending or descending, exact, case-insensitive or lexical order. Both
read CR or CR LF text and write CR LF text, and keep the input order of
items with equal keys.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)

# dpkg-shlibdeps works offline; use it where it is installed (dpkg-dev),
# else name the C and C++ run-time libraries by hand.
find_program(TEXTSORT_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(TEXTSORT_DPKG_SHLIBDEPS)
if(TEXTSORT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
