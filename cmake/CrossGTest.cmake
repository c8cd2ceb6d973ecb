# GoogleTest for a cross build of the Linux programs: the host's library is
# of no use to the cross compiler, so the sources that Debian's googletest
# package installs are compiled with it, as part of the build. Sets WANTED
# from TEXTSORT_TESTS (ON, OFF or AUTO) as textsort_part_wanted does; the
# sources define GTest::gtest and GTest::gtest_main.
set(TEXTSORT_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH
  "GoogleTest sources for cross builds (Debian: googletest)")
if(NOT TEXTSORT_TESTS STREQUAL "AUTO" AND NOT TEXTSORT_TESTS)
  message(STATUS "Tests: off (TEXTSORT_TESTS=${TEXTSORT_TESTS})")
  set(WANTED OFF)
elseif(EXISTS ${TEXTSORT_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "Tests: on (GoogleTest built from ${TEXTSORT_GTEST_SOURCE})")
  # Built only as far as the tests need it, and never installed.
  block()
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
    add_subdirectory(${TEXTSORT_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endblock()
  # Its sources are not ours: the cross compilers' warnings on them (false
  # alarms of the string copies) would hide those on our code.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  set(WANTED ON)
elseif(TEXTSORT_TESTS STREQUAL "AUTO")
  message(STATUS "Tests: off, because ${TEXTSORT_GTEST_SOURCE} was not found (Debian: googletest)")
  set(WANTED OFF)
else()
  message(FATAL_ERROR "No GoogleTest sources in ${TEXTSORT_GTEST_SOURCE} (Debian: googletest)")
endif()
