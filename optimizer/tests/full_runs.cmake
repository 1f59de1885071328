# A failed write ends the run at once: brindle writes a large database made at test time, and
# then an input that never ends, to a full disk (/dev/full), each run with a time limit, and
# must exit with 1 and say so.
#   HELPER  brindle_large_input   PROGRAM  brindle   WORK  a scratch directory
#   FILES   what the database is made of, "|"-separated   EMULATOR  as in run_case.cmake
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${emulator} ${HELPER} 0 0 3000000 ${WORK} ${files} RESULT_VARIABLE made)
if(NOT made STREQUAL "0")
  message(FATAL_ERROR "the database could not be made (${made})")
endif()

function(check what status stdout)
  string(FIND "${stdout}" "== Brindlewort Ver 0.03 by Vexmoor ==\n\n" banner)
  string(REGEX MATCH "Cannot Write a /dev/full\n$" message "${stdout}")
  if(NOT status STREQUAL "1" OR NOT banner EQUAL 0 OR message STREQUAL "")
    message(FATAL_ERROR "${what}: exit status '${status}', standard output:\n${stdout}")
  endif()
endfunction()

execute_process(COMMAND ${emulator} ${PROGRAM} in.rdb /dev/full WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE stdout RESULT_VARIABLE status TIMEOUT 60)
check("a large database" "${status}" "${stdout}")
# Only brindle's exit ends `yes`, which then writes into a closed pipe.
execute_process(COMMAND yes "a copied line" COMMAND ${emulator} ${PROGRAM} - /dev/full
  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE stdout RESULTS_VARIABLE statuses TIMEOUT 60)
list(GET statuses 1 status)
check("an endless input" "${status}" "${stdout}")
