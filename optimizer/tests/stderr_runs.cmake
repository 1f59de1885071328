# Runs brindle -W with OUTPUT "-" on a large database made at test time, whose warnings fall in
# many pieces, on one processor and on four (TASKSET, where there is one), and checks standard
# error: the same bytes on both and when OUTPUT is a file and both streams go to one file, only
# whole lines of the known kinds, and each kind the lines that a run with OUTPUT a file prints
# on its own stream, in the same order.
#   HELPER  brindle_large_input     PROGRAM  brindle     WORK  a scratch directory
#   SIZE    bytes of the database   FILES    what it is made of, "|"-separated
#   TASKSET taskset, or empty       EMULATOR, LAUNCHER  as in run_case.cmake
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" launcher "${LAUNCHER}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${emulator} ${HELPER} 0 0 ${SIZE} ${WORK} ${files} RESULT_VARIABLE made)
if(NOT made STREQUAL "0")
  message(FATAL_ERROR "the database could not be made (${made})")
endif()

function(run name)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE ${WORK}/${name}.stdout ERROR_FILE ${WORK}/${name}.stderr
    RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${name}: brindle ended with '${status}'")
  endif()
endfunction()
function(check_same what expected actual)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${expected} ${WORK}/${actual}
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${what}: ${actual} differs from ${expected}")
  endif()
endfunction()

# The two kinds on streams of their own: the progress lines after the banner on standard output,
# the warnings and the summary on standard error.
run(apart ${launcher} ${emulator} ${PROGRAM} -W in.rdb out.rdb)
check_same("OUTPUT a file" expected.rdb out.rdb)
check_same("OUTPUT a file" expected.stdout apart.stdout)

set(runs one four)
set(one_cpus 0)
set(four_cpus 0-3)
foreach(name IN LISTS runs)
  set(pin "")
  if(TASKSET)
    set(pin ${TASKSET} -c ${${name}_cpus})
  endif()
  run(${name} ${pin} ${launcher} ${emulator} ${PROGRAM} -W in.rdb -)
  check_same("OUTPUT -" expected.rdb ${name}.stdout)
endforeach()
check_same("standard error on four processors" one.stderr four.stderr)
# With OUTPUT a file, standard output and standard error in one file (or on one terminal) get
# the same lines in the same order.
execute_process(COMMAND ${launcher} ${emulator} ${PROGRAM} -W in.rdb out.rdb
  WORKING_DIRECTORY ${WORK} OUTPUT_FILE ${WORK}/both.log ERROR_FILE ${WORK}/both.log
  RESULT_VARIABLE status TIMEOUT 120)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "both: brindle ended with '${status}'")
endif()
check_same("standard output and standard error in one file" one.stderr both.log)

# Any line that is not the banner, a progress line, a warning or the summary is a cut one.
set(texts
  "entry not written: no (Internal Name|Good Name|Good Name and no Internal Name)"
  "entry not written: no empty line ended it" "lines after the entry's empty line not written"
  "line dropped: (no known setting|only white space, the entry goes on|commented-out setting)"
  "cheat dropped: the entry already has ten" "\".*\" is (neither Yes nor No: read as No|not a number: ignored)"
  "line of 1024 characters or more: the run ends here" "last line has no line end: left out")
list(JOIN texts "|" texts)
# The banner's empty line is the one empty line of no kind.
set(kinds
  "== Brindlewort Ver 0\\.03 by Vexmoor ==" "[0-9]+:.*" "  [0-9]+ cheat lines past the tenth dropped"
  "in\\.rdb:[0-9]+: (${texts})"
  "brindle: [0-9]+ entries written, [0-9]+ not written, [0-9]+ lines dropped")
list(JOIN kinds "|" kinds)
execute_process(COMMAND grep -c -v -E "^(${kinds})?$" ${WORK}/one.stderr OUTPUT_VARIABLE strangers
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT strangers STREQUAL "0")
  execute_process(COMMAND grep -n -m 5 -v -E "^(${kinds})?$" ${WORK}/one.stderr OUTPUT_VARIABLE seen)
  message(FATAL_ERROR "standard error holds ${strangers} lines of no known kind, such as:\n${seen}")
endif()
file(READ ${WORK}/one.stderr shared)
string(LENGTH "${shared}" length)
math(EXPR last "${length} - 1")
string(SUBSTRING "${shared}" ${last} 1 end)
if(NOT end STREQUAL "\n")
  message(FATAL_ERROR "standard error ends within a line")
endif()

# Taken apart, the kinds are what a run prints on two streams, so no line was cut or lost.
execute_process(COMMAND grep -v -E "^in\\.rdb:[0-9]+: |^brindle: " ${WORK}/one.stderr
  OUTPUT_FILE ${WORK}/console.lines)
execute_process(COMMAND grep -E "^in\\.rdb:[0-9]+: |^brindle: " ${WORK}/one.stderr
  OUTPUT_FILE ${WORK}/warnings.lines)
check_same("the console's lines on standard error" apart.stdout console.lines)
check_same("the warnings on standard error" apart.stderr warnings.lines)
# And they come in turns, not all the warnings after all the progress lines.
file(READ ${WORK}/apart.stdout console)
file(READ ${WORK}/apart.stderr warnings)
if(shared STREQUAL "${console}${warnings}")
  message(FATAL_ERROR "the warnings all come after the progress lines: the test shows nothing")
endif()
