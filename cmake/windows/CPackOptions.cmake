# Read by cpack for the Windows zip. strip writes the time it runs into the
# header of each .exe unless SOURCE_DATE_EPOCH names one: with the release's
# time the zip and the installer hold the same programs, byte for byte.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @TEXTSORT_RELEASE_EPOCH@)
endif()
