# Run by cmake --install before the files go in: notes which of the
# destination directories TEXTSORT_INSTALL_DIRS (relative to the prefix) and
# of their parents, the prefix and its own parents included, do not exist
# yet, in TEXTSORT_CREATED_DIRS_FILE, for cmake/Uninstall.cmake. So a prefix
# that did not exist goes again entirely. Directories noted by an earlier
# install into the same place stay noted. A package build (one component at
# a time) notes nothing.
if(CMAKE_INSTALL_COMPONENT)
  return()
endif()

set(_created)
if(EXISTS "${TEXTSORT_CREATED_DIRS_FILE}")
  file(STRINGS "${TEXTSORT_CREATED_DIRS_FILE}" _created)
endif()
foreach(_dir IN LISTS TEXTSORT_INSTALL_DIRS)
  cmake_path(ABSOLUTE_PATH _dir BASE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" NORMALIZE
    OUTPUT_VARIABLE _path)
  string(REGEX REPLACE "(.)/$" "\\1" _path "${_path}")  # the slash NORMALIZE may leave
  while(NOT IS_DIRECTORY "${_path}")
    list(APPEND _created "${_path}")
    cmake_path(GET _path PARENT_PATH _parent)
    if(_parent STREQUAL _path)
      break()
    endif()
    set(_path "${_parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES _created)
list(JOIN _created "\n" _text)
file(WRITE "${TEXTSORT_CREATED_DIRS_FILE}" "${_text}\n")
