# Writes a text file for Windows readers: OUTPUT gets SOURCE with CR LF line
# ends; with MANUAL set, SOURCE is a manual page and is rendered as plain
# ASCII text by MANDOC first, without the overstrikes that make bold.
#
#   cmake -DSOURCE=man/mirodane.1 -DOUTPUT=mirodane.txt -DMANDOC=mandoc -DMANUAL=ON -P cmake/WindowsText.cmake
if(MANUAL)
  execute_process(COMMAND ${MANDOC} -T ascii ${SOURCE}
    OUTPUT_VARIABLE text
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "mandoc failed on ${SOURCE}: ${result}")
  endif()
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" text "${text}")
else()
  file(READ ${SOURCE} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
