# The zip of the Windows programs, for a WIN32 build only:
#
#   cmake --build build-win -j4 && (cd build-win && cpack -G ZIP)
#
# gives textsort-<version>-win64.zip holding exactly
#   mirodane.exe, karvelin.exe      the programs
#   README.txt                      docs/windows-readme.txt
#   mirodane.txt, karvelin.txt      the manual pages for Windows, as plain text
#   LICENSE.txt                     LICENSE
#   examples\*.txt                  the example files
# every text file with CR LF line ends, for readers without man. The
# manuals are rendered by mandoc (Debian: mandoc); the programs build
# without it, but the zip is not made.
include_guard(GLOBAL)

find_program(TEXTSORT_MANDOC mandoc)
mark_as_advanced(TEXTSORT_MANDOC)

get_filename_component(_textsort_root "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
set(_textsort_docs ${CMAKE_BINARY_DIR}/windows-docs)
set(_textsort_texts)

function(_textsort_text_file source target)
  set(_output ${_textsort_docs}/${target})
  add_custom_command(OUTPUT ${_output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${_output} ${ARGN}
            -P ${_textsort_root}/cmake/WindowsText.cmake
    DEPENDS ${source} ${_textsort_root}/cmake/WindowsText.cmake
    COMMENT "Writing ${target}"
    VERBATIM)
  set(_textsort_texts ${_textsort_texts} ${_output} PARENT_SCOPE)
endfunction()

_textsort_text_file(${_textsort_root}/docs/windows-readme.txt README.txt)
_textsort_text_file(${_textsort_root}/LICENSE LICENSE.txt)
if(TEXTSORT_MANDOC)
  _textsort_text_file(${_textsort_root}/man/mirodane.1 mirodane.txt -DMANDOC=${TEXTSORT_MANDOC})
  _textsort_text_file(${_textsort_root}/man/karvelin.1 karvelin.txt -DMANDOC=${TEXTSORT_MANDOC})
else()
  message(STATUS "Manuals for the zip: off, because mandoc was not found (Debian: mandoc)")
  # The programs build without the manuals; a zip without them is refused.
  install(CODE [[message(FATAL_ERROR "The zip needs the manuals as text, rendered by mandoc: install it (Debian: mandoc) and configure again")]])
endif()
add_custom_target(windows_docs ALL DEPENDS ${_textsort_texts})

install(TARGETS mirodane karvelin RUNTIME DESTINATION .)
install(FILES ${_textsort_texts} DESTINATION .)
install(DIRECTORY ${_textsort_root}/examples/ DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME textsort)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME textsort-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES TRUE)
include(CPack)

unset(_textsort_root)
unset(_textsort_docs)
