# Checks one manual page (cmake -P):
#   GROFF  the groff program          PAGE  the page source
#   RUN    the program, "|"-separated behind its emulator if any and before its arguments
#   WORK   a scratch directory
#   HELP   optional arguments, "|"-separated, whose run prints a second usage line, "usage: ..."
#          first on standard output (a program with options)
# The page must render with every groff warning on and none given, and its SYNOPSIS must be
# the program's usage line, word for word, followed by the second one when there is one.
cmake_minimum_required(VERSION 3.25)
if(NOT GROFF)
  message(FATAL_ERROR "groff not found; install it with scripts/setup-debian.sh groff-base")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT out STREQUAL "")
  message(FATAL_ERROR "${PAGE} does not render cleanly (status ${status}):\n${warnings}${out}")
endif()

# The rendered page as plain text, read from its SYNOPSIS heading to the next heading.
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rLL=200n ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE text)
string(REGEX MATCH "\nSYNOPSIS\n([^\n]*(\n[ \t]+[^\n]*|\n)*)" found "${text}")
string(REGEX REPLACE "[ \t\n]+" " " synopsis "${CMAKE_MATCH_1}")
string(STRIP "${synopsis}" synopsis)

string(REPLACE "|" ";" run "${RUN}")
list(FILTER run EXCLUDE REGEX "^$")
file(WRITE ${WORK}/stdin "")
execute_process(COMMAND ${run} WORKING_DIRECTORY ${WORK} INPUT_FILE ${WORK}/stdin
  OUTPUT_VARIABLE console)
# The usage line, with the indented lines that go on with it (a second form of the command).
string(REGEX MATCH "(^|\n) ?usage: ?([^\n]*(\n[ \t]+[^\n]*)*)\n" found "${console}")
string(REGEX REPLACE "[ \t\n]+" " " usage "${CMAKE_MATCH_2}")
if(HELP AND NOT usage STREQUAL "")
  string(REPLACE "|" ";" help "${HELP}")
  execute_process(COMMAND ${run} ${help} WORKING_DIRECTORY ${WORK} INPUT_FILE ${WORK}/stdin
    OUTPUT_VARIABLE help_text)
  string(REGEX MATCH "^usage: ([^\n]*)\n" found "${help_text}")
  if(CMAKE_MATCH_1 STREQUAL "")
    message(FATAL_ERROR "${PAGE}: the program's help shows no usage line")
  endif()
  string(APPEND usage " ${CMAKE_MATCH_1}")
endif()
if(usage STREQUAL "" OR NOT synopsis STREQUAL usage)
  message(FATAL_ERROR "${PAGE}: SYNOPSIS '${synopsis}' is not the usage line '${usage}'")
endif()
