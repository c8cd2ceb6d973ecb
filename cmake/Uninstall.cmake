# The uninstall target: removes every file that the last cmake --install
# listed in MANIFEST, then those of the directories in CREATED_DIRS that the
# install created and that are empty now, deepest first.
#
#   cmake -DMANIFEST=build/install_manifest.txt -DCREATED_DIRS=build/install_created_dirs.txt -P cmake/Uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (run cmake --install first)")
endif()

file(STRINGS "${MANIFEST}" _files)
foreach(_file IN LISTS _files)
  if(EXISTS "${_file}" OR IS_SYMLINK "${_file}")
    message(STATUS "Removing: ${_file}")
    file(REMOVE "${_file}")
  endif()
endforeach()

set(_dirs)
if(EXISTS "${CREATED_DIRS}")
  file(STRINGS "${CREATED_DIRS}" _dirs)
endif()
# Longer paths first, so that a directory goes before its parent.
list(SORT _dirs ORDER DESCENDING)
foreach(_dir IN LISTS _dirs)
  if(IS_DIRECTORY "${_dir}" AND NOT IS_SYMLINK "${_dir}")
    file(GLOB _entries LIST_DIRECTORIES true "${_dir}/*" "${_dir}/.*")
    if(NOT _entries)
      message(STATUS "Removing: ${_dir}")
      file(REMOVE_RECURSE "${_dir}")
    endif()
  endif()
endforeach()
file(REMOVE "${MANIFEST}" "${CREATED_DIRS}")
