# Runs brindle on a large database made at test time once for each length of its first line
# from FIRST to LAST, each run with a time limit, and compares the output and standard output
# with what one thread makes of it; odd lengths run with -k.
#   HELPER  brindle_large_input     PROGRAM  brindle     WORK  a scratch directory
#   SIZE    bytes of the database   FILES    what it is made of, "|"-separated
#   EMULATOR, LAUNCHER  what runs the programs, "|"-separated, as in run_case.cmake
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" launcher "${LAUNCHER}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(length RANGE ${FIRST} ${LAST})
  math(EXPR keep "${length} % 2")
  execute_process(COMMAND ${emulator} ${HELPER} ${length} ${keep} ${SIZE} ${WORK} ${files}
    RESULT_VARIABLE made)
  if(NOT made STREQUAL "0")
    message(FATAL_ERROR "first line of ${length}: the database could not be made (${made})")
  endif()
  set(args in.rdb out.rdb)
  if(keep)
    set(args -k in.rdb out.rdb)
  endif()
  execute_process(COMMAND ${launcher} ${emulator} ${PROGRAM} ${args} WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE ${WORK}/stdout ERROR_VARIABLE errors
    RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status STREQUAL "0" OR NOT errors STREQUAL "")
    message(FATAL_ERROR "first line of ${length}: brindle ${args} ended with '${status}'\n${errors}")
  endif()
  foreach(pair "expected.rdb;out.rdb" "expected.stdout;stdout")
    list(GET pair 0 expected)
    list(GET pair 1 actual)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${expected} ${WORK}/${actual}
      RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "first line of ${length}: ${actual} differs from what one thread makes")
    endif()
  endforeach()
endforeach()
