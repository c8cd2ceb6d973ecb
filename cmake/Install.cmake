# Installation, uninstallation and the Debian and RPM packages of mirodane
# and karvelin.
#
# Included by the top-level CMakeLists.txt once the targets mirodane and
# karvelin exist:
#   include(cmake/Install.cmake)
#
#   cmake --install build --prefix /usr/local    installs the programs, their
#                                                 manual pages and the documents
#   cmake --build build --target uninstall        removes what that installed
#   cd build && cpack -G DEB                      builds textsort_<version>_<arch>.deb
#   cd build && cpack -G RPM                      builds textsort-<version>-1.<arch>.rpm
#
# Installed files (relative to the prefix):
#   ${CMAKE_INSTALL_BINDIR}/mirodane, ${CMAKE_INSTALL_BINDIR}/karvelin
#   ${CMAKE_INSTALL_DOCDIR}/README.md
#   ${CMAKE_INSTALL_MANDIR}/man1/mirodane.1.gz, ${CMAKE_INSTALL_MANDIR}/man1/karvelin.1.gz
#   ${CMAKE_INSTALL_DOCDIR}/copyright, ${CMAKE_INSTALL_DOCDIR}/changelog.gz
# and in the Debian package only ${CMAKE_INSTALL_DATADIR}/lintian/overrides/textsort.
# .ci/check-install.sh checks exactly this list and the package contents.
#
# The packages are made from components: textsort for the files above but
# the copyright file, notice for the copyright file of a plain install and of
# the RPM, debian for the Debian package's copyright file and its lintian
# note (cmake/PackageComponents.cmake). So cpack writes
# install_manifest_<component>.txt and leaves the install_manifest.txt of
# cmake --install to the uninstall target.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PackageInfo.cmake)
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

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME textsort)

# The directories that a full install is about to create, so that the
# uninstall target removes them again once they are empty, and only those.
install(CODE "set(TEXTSORT_INSTALL_DIRS [[${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DOCDIR}]])
  set(TEXTSORT_CREATED_DIRS_FILE [[${CMAKE_CURRENT_BINARY_DIR}/install_created_dirs.txt]])")
install(SCRIPT ${_textsort_root}/cmake/InstallCreatedDirs.cmake)

install(TARGETS mirodane karvelin
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(CMAKE_OBJCOPY)
  # The compilers' version notes in .comment are of no use in an installed
  # program.
  foreach(_textsort_program IN ITEMS mirodane karvelin)
    install(CODE "execute_process(COMMAND [[${CMAKE_OBJCOPY}]] --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${_textsort_program}\"
      COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
  unset(_textsort_program)
endif()

install(FILES ${_textsort_root}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- manual pages, copyright and changelog ----------------------------------

# Manual pages and the changelog go out compressed, without a name or time
# stamp in the gzip header, so that every build gives the same bytes.
find_program(TEXTSORT_GZIP gzip REQUIRED)
mark_as_advanced(TEXTSORT_GZIP)
set(_textsort_docs ${CMAKE_CURRENT_BINARY_DIR}/package-docs)
configure_file(${_textsort_root}/cmake/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)

# _textsort_gzip(SOURCE NAME): ${_textsort_docs}/NAME.gz from SOURCE.
set(_textsort_gzipped)
function(_textsort_gzip source name)
  set(out ${_textsort_docs}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${_textsort_docs}/${name}
    COMMAND ${TEXTSORT_GZIP} -9nf ${_textsort_docs}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(_textsort_gzipped ${_textsort_gzipped} ${out} PARENT_SCOPE)
endfunction()
_textsort_gzip(${_textsort_root}/man/mirodane.1 mirodane.1)
_textsort_gzip(${_textsort_root}/man/karvelin.1 karvelin.1)
_textsort_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog changelog)
add_custom_target(textsort_package_docs ALL DEPENDS ${_textsort_gzipped})

install(FILES ${_textsort_docs}/mirodane.1.gz ${_textsort_docs}/karvelin.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The copyright file names where the terms of the libraries linked into the
# programs are found: the Debian package points to the system's copies of
# them, which an RPM system and a plain install do not have.
string(CONCAT TEXTSORT_LIBRARY_TERMS
  "On Debian the licences are in /usr/share/common-licenses/LGPL-2.1 and\n"
  " /usr/share/common-licenses/GPL-3, the exception in\n"
  " /usr/share/doc/gcc-12-base/copyright.")
configure_file(${_textsort_root}/cmake/copyright.in ${_textsort_docs}/debian/copyright @ONLY)
string(CONCAT TEXTSORT_LIBRARY_TERMS
  "The licences are at https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html\n"
  " and https://www.gnu.org/licenses/gpl-3.0.html, the exception at\n"
  " https://www.gnu.org/licenses/gcc-exception-3.1.html.")
configure_file(${_textsort_root}/cmake/copyright.in ${_textsort_docs}/copyright @ONLY)
unset(TEXTSORT_LIBRARY_TERMS)
install(FILES ${_textsort_docs}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT notice)
install(FILES ${_textsort_docs}/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${_textsort_docs}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${_textsort_root}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME}
  COMPONENT debian EXCLUDE_FROM_ALL)

# ---- uninstall -----------------------------------------------------------------

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND}
    -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
    -DCREATED_DIRS=${CMAKE_CURRENT_BINARY_DIR}/install_created_dirs.txt
    -P ${_textsort_root}/cmake/Uninstall.cmake
  COMMENT "Removing what cmake --install installed"
  VERBATIM)

# ---- Debian and RPM package --------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TEXTSORT_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "${TEXTSORT_PUBLISHER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TEXTSORT_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "sort the lines or the paragraphs of a text file")
set(CPACK_PACKAGE_DESCRIPTION
  "mirodane sorts the lines of a text file and karvelin its paragraphs, by a
key of columns (and for paragraphs, of lines) that the user defines, in
ascending or descending, exact, case-insensitive or lexical order. Both
read CR or CR LF text and write CR LF text, and keep the input order of
items with equal keys.")
set(CPACK_STRIP_FILES TRUE)
# Directories as Debian wants them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# One package from the components; cmake/PackageComponents.cmake picks the
# components of each generator.
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_PROJECT_CONFIG_FILE ${_textsort_root}/cmake/PackageComponents.cmake)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEXTSORT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Static programs need no shared library, so the package depends on none.
# A dynamic build asks dpkg-shlibdeps (dpkg-dev) for its libraries.
if(TEXTSORT_STATIC AND NOT TEXTSORT_SANITIZE AND NOT TEXTSORT_FUZZ)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# rpmlint checks the licence against its ValidLicenses, which the RPM
# distributions fill with SPDX names (Debian's rpmlint has none:
# cmake/rpm/rpmlint.toml gives it the one this package needs).
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_URL "${TEXTSORT_URL}")
set(CPACK_RPM_PACKAGE_SUMMARY "Sort the lines or the paragraphs of a text file")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The man directories belong to the system; the build-id links would be
# files of no use to the user.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/man /usr/share/man/man1)
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${TEXTSORT_MAINTAINER}
%define _build_id_links none")

# A cross build's packages are for the machine it was built for (the
# names that Debian and RPM give its processor), not for this one.
if(CMAKE_CROSSCOMPILING)
  set(_textsort_deb_arch ${CMAKE_SYSTEM_PROCESSOR})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(_textsort_deb_arch arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(_textsort_deb_arch amd64)
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_textsort_deb_arch})
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  # rpmbuild's own passes over the programs need the cross tools.
  string(APPEND CPACK_RPM_SPEC_MORE_DEFINE "
%define __strip ${CMAKE_STRIP}
%define __objdump ${CMAKE_OBJDUMP}")
  unset(_textsort_deb_arch)
endif()

include(CPack)
cpack_add_component(textsort)
cpack_add_component(notice)
cpack_add_component(debian)
unset(_textsort_docs)

unset(_textsort_root)
