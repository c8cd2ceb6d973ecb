# Run by cmake --install before the files go in: notes which of the
# destination directories TEXTSORT_INSTALL_DIRS (relative to the prefix) and
# of their parents do not exist yet, in TEXTSORT_CREATED_DIRS_FILE, for
# cmake/Uninstall.cmake. Directories noted by an earlier install into the
# same place stay noted. A package build (one component at a time) notes
# nothing.
if(CMAKE_INSTALL_COMPONENT)
  return()
endif()

set(_created)
if(EXISTS "${TEXTSORT_CREATED_DIRS_FILE}")
  file(STRINGS "${TEXTSORT_CREATED_DIRS_FILE}" _created)
endif()
foreach(_dir IN LISTS TEXTSORT_INSTALL_DIRS)
  set(_path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_dir}")
  while(NOT _dir STREQUAL "" AND NOT IS_DIRECTORY "${_path}")
    list(APPEND _created "${_path}")
    get_filename_component(_dir "${_dir}" DIRECTORY)
    get_filename_component(_path "${_path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES _created)
list(JOIN _created "\n" _text)
file(WRITE "${TEXTSORT_CREATED_DIRS_FILE}" "${_text}\n")
