# Writes a text file for Windows readers: OUTPUT gets SOURCE, followed by
# APPEND when that is set, with CR LF line ends. With MANDOC set, SOURCE is a
# manual page: it is rendered as plain ASCII text with its Windows parts
# chosen (the number register windows set to 1), without the overstrikes
# that make bold.
#
#   cmake -DSOURCE=man/mirodane.1 -DOUTPUT=mirodane.txt -DMANDOC=mandoc -P cmake/WindowsText.cmake
#   cmake -DSOURCE=LICENSE -DAPPEND=cmake/windows/third-party-notices.txt -DOUTPUT=LICENSE.txt -P ...
#
# With MAINTAINER set, its value takes the place of @TEXTSORT_MAINTAINER@.
if(MANDOC)
  file(READ ${SOURCE} page)
  set(windows_page ${OUTPUT}.1)
  file(WRITE ${windows_page} ".nr windows 1\n${page}")
  execute_process(COMMAND ${MANDOC} -T ascii -O indent=2,width=78 ${windows_page}
    OUTPUT_VARIABLE text
    RESULT_VARIABLE result)
  file(REMOVE ${windows_page})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "mandoc failed on ${SOURCE}: ${result}")
  endif()
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" text "${text}")
else()
  file(READ ${SOURCE} text)
endif()
if(APPEND)
  file(READ ${APPEND} appended)
  string(APPEND text "${appended}")
endif()
if(DEFINED MAINTAINER)
  string(REPLACE "@TEXTSORT_MAINTAINER@" "${MAINTAINER}" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
