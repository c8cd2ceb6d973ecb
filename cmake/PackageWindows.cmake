# The zip and the installer of the Windows programs, for a WIN32 build only:
#
#   cmake --build build-win -j4 && (cd build-win && cpack -G ZIP)
#   cmake --build build-win --target msi
#
# give textsort-<version>-win64.zip and textsort-<version>-win64.msi. The zip
# holds one folder textsort-<version>\ with exactly
#   mirodane.exe, karvelin.exe      the programs
#   README.txt                      docs/windows-readme.txt
#   mirodane.txt, karvelin.txt      the manual pages for Windows, as plain text
#   LICENSE.txt                     LICENSE and the notices of the libraries
#                                   linked into the programs
#   examples\*.txt                  the example files
# every text file with CR LF line ends, for readers without man. The
# installer puts the same files into Program Files\textsort and that folder
# on the system PATH (cmake/WindowsInstaller.cmake). The manuals are
# rendered by mandoc (Debian: mandoc), the installer built by wixl and
# msibuild (Debian: wixl, msitools); the programs build without them, but
# the zip and the installer are not made.
include_guard(GLOBAL)

find_program(TEXTSORT_MANDOC mandoc)
find_program(TEXTSORT_WIXL wixl)
find_program(TEXTSORT_MSIBUILD msibuild)
mark_as_advanced(TEXTSORT_MANDOC TEXTSORT_WIXL TEXTSORT_MSIBUILD)

get_filename_component(_textsort_root "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
set(_textsort_docs ${CMAKE_BINARY_DIR}/windows-docs)
set(_textsort_texts)
# Every file of the package goes below this one folder, so that unpacking
# the zip gives a single folder named for the version.
set(_textsort_top textsort-${PROJECT_VERSION})

# _textsort_text_file(SOURCE TARGET [APPEND_FILE] [-DMANDOC=...]): the
# Windows text TARGET from SOURCE, with APPEND_FILE's text after it.
function(_textsort_text_file source target)
  set(_output ${_textsort_docs}/${target})
  set(_depends ${source})
  set(_args ${ARGN})
  if(_args AND NOT _args MATCHES "^-D")
    list(POP_FRONT _args _append)
    list(APPEND _depends ${_append})
    list(PREPEND _args -DAPPEND=${_append})
  endif()
  add_custom_command(OUTPUT ${_output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${_output} ${_args}
            -P ${_textsort_root}/cmake/WindowsText.cmake
    DEPENDS ${_depends} ${_textsort_root}/cmake/WindowsText.cmake
    COMMENT "Writing ${target}"
    VERBATIM)
  set(_textsort_texts ${_textsort_texts} ${_output} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/PackageInfo.cmake)
_textsort_text_file(${_textsort_root}/docs/windows-readme.txt README.txt
  -DMAINTAINER=${TEXTSORT_MAINTAINER})
_textsort_text_file(${_textsort_root}/LICENSE LICENSE.txt
  ${_textsort_root}/cmake/windows/third-party-notices.txt)
if(TEXTSORT_MANDOC)
  _textsort_text_file(${_textsort_root}/man/mirodane.1 mirodane.txt -DMANDOC=${TEXTSORT_MANDOC})
  _textsort_text_file(${_textsort_root}/man/karvelin.1 karvelin.txt -DMANDOC=${TEXTSORT_MANDOC})
else()
  message(STATUS "Manuals for the zip: off, because mandoc was not found (Debian: mandoc)")
  # The programs build without the manuals; a zip without them is refused.
  install(CODE [[message(FATAL_ERROR "The zip needs the manuals as text, rendered by mandoc: install it (Debian: mandoc) and configure again")]])
endif()
add_custom_target(windows_docs ALL DEPENDS ${_textsort_texts})

install(TARGETS mirodane karvelin RUNTIME DESTINATION ${_textsort_top})
install(FILES ${_textsort_texts} DESTINATION ${_textsort_top})
install(DIRECTORY ${_textsort_root}/examples/ DESTINATION ${_textsort_top}/examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME textsort)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME textsort-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES TRUE)
# The time of the release (the changelog's), for the headers of the
# stripped programs.
set(TEXTSORT_RELEASE_EPOCH 1798056000)
configure_file(${_textsort_root}/cmake/windows/CPackOptions.cmake
  ${CMAKE_BINARY_DIR}/CPackWindowsOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackWindowsOptions.cmake)
include(CPack)

# ---- the installer ------------------------------------------------------------

if(TEXTSORT_WIXL AND TEXTSORT_MSIBUILD AND TEXTSORT_MANDOC)
  set(_textsort_msi ${CMAKE_BINARY_DIR}/textsort-${PROJECT_VERSION}-win64.msi)
  add_custom_target(msi
    COMMAND ${CMAKE_COMMAND}
      -DCMAKE_COMMAND=${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DTOP=${_textsort_top}
      -DVERSION=${PROJECT_VERSION}
      -DPUBLISHER=${TEXTSORT_PUBLISHER}
      -DCONTACT=${TEXTSORT_MAINTAINER}
      -DURL=${TEXTSORT_URL}
      -DWIXL=${TEXTSORT_WIXL}
      -DMSIBUILD=${TEXTSORT_MSIBUILD}
      -DOUTPUT=${_textsort_msi}
      -DRELEASE_EPOCH=${TEXTSORT_RELEASE_EPOCH}
      -P ${_textsort_root}/cmake/WindowsInstaller.cmake
    DEPENDS mirodane karvelin windows_docs
    COMMENT "Building textsort-${PROJECT_VERSION}-win64.msi"
    VERBATIM)
  unset(_textsort_msi)
else()
  message(STATUS "Installer (target msi): off, because wixl, msibuild or mandoc was not found "
    "(Debian: wixl msitools mandoc)")
endif()

unset(_textsort_root)
unset(_textsort_docs)
unset(_textsort_top)
