# Renders one manual page as plain text with CR LF line ends, which any Windows editor shows as
# lines (cmake -P):
#   GROFF  the groff program    PAGE  the page source    OUT  the text file
# Left-aligned and without hyphenation, because a text file is read in a window of any width.
cmake_minimum_required(VERSION 3.25)
file(READ ${PAGE} page)
file(WRITE ${OUT}.in ".ad l\n${page}")
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rHY=0 ${OUT}.in
  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
file(REMOVE ${OUT}.in)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR text STREQUAL "")
  message(FATAL_ERROR "${PAGE} does not render (status ${status}):\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
