# valgrind for scripts/memcheck.sh (and `ctest -T memcheck`, which only counts what it finds in
# valgrind's log): the error exit code is what makes a memory error or a leak fail its test.
find_program(MEMORYCHECK_COMMAND valgrind)
set(MEMCHECK_VALGRIND_OPTIONS
    --error-exitcode=86 --leak-check=full --show-leak-kinds=definite,indirect
    --errors-for-leak-kinds=definite,indirect --num-callers=40)
# Full reports say where each uninitialised value came from (which takes valgrind nearly twice
# as long) and name the inlined functions in each stack (whose reading is a fifth of valgrind's
# start); neither finds anything more. scripts/memcheck.sh runs without them, and runs a failed
# group of tests again with them.
option(MEMCHECK_FULL_REPORTS
       "Have valgrind tell where uninitialised values came from and name inlined functions" ON)
if(MEMCHECK_FULL_REPORTS)
  list(APPEND MEMCHECK_VALGRIND_OPTIONS --track-origins=yes)
else()
  list(APPEND MEMCHECK_VALGRIND_OPTIONS --read-inline-info=no)
endif()
list(JOIN MEMCHECK_VALGRIND_OPTIONS " " memcheck_options)
set(MEMORYCHECK_COMMAND_OPTIONS "${memcheck_options}" CACHE STRING
    "valgrind options of the memcheck step, from MEMCHECK_FULL_REPORTS" FORCE)

# The whole-program cases run a cmake script, which in turn runs a program: valgrind
# around the script would never see the programs, so they get it as their own launcher.
option(MEMCHECK_PROGRAMS "Run the programs under valgrind in their whole-program tests" OFF)
set(PROGRAM_LAUNCHER "" CACHE STRING "Command put before the programs in their whole-program tests")
if(MEMCHECK_PROGRAMS)
  if(NOT MEMORYCHECK_COMMAND)
    message(FATAL_ERROR "MEMCHECK_PROGRAMS needs valgrind")
  endif()
  # -q keeps standard error empty unless valgrind has something to report.
  set(PROGRAM_LAUNCHER ${MEMORYCHECK_COMMAND} -q ${MEMCHECK_VALGRIND_OPTIONS})
endif()

if(BUILD_TESTING)
  # CTest's dashboard targets are of no use here; CTest itself writes the DartConfiguration.tcl
  # that `ctest -T memcheck` reads.
  set_property(GLOBAL PROPERTY CTEST_TARGETS_ADDED 1)
  include(CTest)
endif()
