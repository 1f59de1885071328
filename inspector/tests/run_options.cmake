# Runs hdrpeek once with the given arguments inside a directory of generated files, standard
# input at its end, and compares standard output and standard error byte for byte and the exit
# code with the case's expectation; every generated file must be left as it was. With JSON,
# every line of standard output must also pass the JSON line checker.
#
# -D variables:
#   HDRPEEK, MKIMAGE, JSONCHECK  the program, the image generator and the JSON line checker
#   EMULATOR          what runs all three, "|"-separated (for a cross build)
#   LAUNCHER          an optional command put before hdrpeek, "|"-separated (valgrind, say)
#   FILES             "|"-separated NAME=CASE.ORDER (an image case in z64, v64 or n64),
#                     NAME=CASE.raw (a file that is no image), NAME=directory,
#                     NAME=many.COUNT (COUNT images in folders under NAME), NAME=copy.FILE (a
#                     file of testdata), NAME=link.TARGET (a symbolic link) or NAME=fifo;
#                     a NAME may hold folders, which are made
#   ARGS              the arguments, "|"-separated
#   EXPECTED          the expected standard output, with @BUILD_DATE@ filled in
#   EXPECTED_STDERR   the expected standard error; without it, standard error must stay empty
#   STDOUT            where standard output goes instead (/dev/full, say); EXPECTED is then unused
#   STDIN             one of FILES, piped to standard input, which is otherwise at its end
#   JSON              ON to check each line of standard output as JSON
#   WRAP              an optional command put before the run, "|"-separated (taskset, say)
#   CSV_JSON          ON to run again with --json in place of --csv and compare the two outputs
#                     with a CSV reader
#   FIXDAT            a case: the run's fix.dat must be testdata/CASE.fixdat byte for byte, and
#                     what the image library's DAT reader and Python's XML parser read of it
#                     must both be testdata/CASE.games
#   SUMMARY_CHECK     ON to hold the --summary line against the run's other lines
#   CACHE             ON to run with a cache of the case's own once the files are two seconds
#                     old, cold, then warm, then with --no-cache: all three must print the same
#                     and give the same status, and the warm run must leave the cache as it was
#                     (none, when every image is too small to keep)
#   DATGAMES          the image library's DAT lister, for FIXDAT
#   PYTHON            the Python that reads the CSV, the fixdat and the summary
#   TESTDATA          the folder of the copied files
#   STATUS            the expected exit code
#   BUILD_DATE        the date that a classic run's banner shows
#   WORK_DIR          a directory of this case alone; hdrpeek runs inside it
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" launcher "${LAUNCHER}")
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" wrap "${WRAP}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(no_input "${WORK_DIR}/no-input")
file(WRITE "${no_input}" "")
set(failures 0)

function(fail text)
  message("${text}")
  math(EXPR failures "${failures} + 1")
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(images "")
foreach(entry IN LISTS files)
  string(REGEX MATCH "^([^=]+)=(.+)$" matched "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(what "${CMAKE_MATCH_2}")
  get_filename_component(parent "${WORK_DIR}/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(what STREQUAL "directory")
    file(MAKE_DIRECTORY "${WORK_DIR}/${name}")
    continue()
  elseif(what STREQUAL "fifo")
    execute_process(COMMAND mkfifo "${WORK_DIR}/${name}" RESULT_VARIABLE made)
    if(made)
      message(FATAL_ERROR "mkfifo ${name} failed: ${made}")
    endif()
    continue()
  elseif(what MATCHES "^link\\.(.+)$")
    file(CREATE_LINK "${CMAKE_MATCH_1}" "${WORK_DIR}/${name}" SYMBOLIC)
    continue()
  elseif(what MATCHES "^copy\\.(.+)$")
    file(COPY_FILE "${TESTDATA}/${CMAKE_MATCH_1}" "${WORK_DIR}/${name}")
    continue()
  elseif(what MATCHES "^many\\.([0-9]+)$")
    execute_process(COMMAND ${emulator} "${MKIMAGE}" many "${CMAKE_MATCH_1}" "${WORK_DIR}/${name}"
                    RESULT_VARIABLE made)
    if(made)
      message(FATAL_ERROR "${MKIMAGE} many failed: ${made}")
    endif()
    continue()
  endif()
  string(REGEX MATCH "^(.+)\\.(z64|v64|n64|raw)$" matched "${what}")
  if(NOT matched)
    message(FATAL_ERROR "bad FILES entry '${entry}'")
  endif()
  execute_process(COMMAND ${emulator} "${MKIMAGE}" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}"
                          "${WORK_DIR}/${name}" RESULT_VARIABLE made)
  if(made)
    message(FATAL_ERROR "${MKIMAGE} ${what} failed: ${made}")
  endif()
  file(SHA256 "${WORK_DIR}/${name}" digest)
  list(APPEND images "${name}")
  set(before_${name} "${digest}")
endforeach()

set(cold_args "${args}")
if(CACHE)
  # A cache trusts no file whose times are within two seconds of its read.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 2.2)
  set(cold_args --cache run.cache ${args})
endif()

# A pipe and not the file itself, so that standard input cannot seek.
set(feed COMMAND "${CMAKE_COMMAND}" -E cat "${no_input}")
if(DEFINED STDIN)
  set(feed COMMAND "${CMAKE_COMMAND}" -E cat "${WORK_DIR}/${STDIN}")
endif()
set(stdout_file "${WORK_DIR}/run.stdout")
if(DEFINED STDOUT)
  set(stdout_file "${STDOUT}")
endif()
execute_process(${feed} COMMAND ${wrap} ${launcher} ${emulator} "${HDRPEEK}" ${cold_args}
                WORKING_DIRECTORY "${WORK_DIR}"
                OUTPUT_FILE "${stdout_file}" ERROR_FILE "${WORK_DIR}/run.stderr"
                RESULT_VARIABLE status)

foreach(name IN LISTS images)
  file(SHA256 "${WORK_DIR}/${name}" digest)
  if(NOT digest STREQUAL "${before_${name}}")
    fail("${name} changed")
  endif()
endforeach()

# Compares one output of the run with its expected file, showing a diff when they differ.
function(compare label expected_file actual_file)
  file(READ "${expected_file}" template)
  # Only a file with the date goes through CMake's strings, which lose every CR.
  set(filled "${expected_file}")
  if(template MATCHES "@BUILD_DATE@")
    string(CONFIGURE "${template}" expected @ONLY)
    set(filled "${WORK_DIR}/${label}.expected")
    file(WRITE "${filled}" "${expected}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${filled}"
                          "${actual_file}" RESULT_VARIABLE differs)
  if(differs)
    execute_process(COMMAND diff -u "${filled}" "${actual_file}"
                    OUTPUT_VARIABLE diff_text)
    fail("${label} differs from ${expected_file}\n${diff_text}")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

if(NOT DEFINED STDOUT)
  compare(stdout "${EXPECTED}" "${stdout_file}")
endif()
if(DEFINED EXPECTED_STDERR)
  compare(stderr "${EXPECTED_STDERR}" "${WORK_DIR}/run.stderr")
else()
  file(READ "${WORK_DIR}/run.stderr" errors)
  if(NOT errors STREQUAL "")
    fail("standard error is not empty:\n${errors}")
  endif()
endif()
if(CACHE)
  # A collection of tiny images only gives no cache at all.
  set(cold_cache none)
  if(EXISTS "${WORK_DIR}/run.cache")
    file(SHA256 "${WORK_DIR}/run.cache" cold_cache)
  endif()
  foreach(run warm no_cache)
    if(run STREQUAL "warm")
      set(run_args --cache run.cache ${args})
    else()
      set(run_args --no-cache ${args})
    endif()
    execute_process(${feed} COMMAND ${wrap} ${launcher} ${emulator} "${HDRPEEK}" ${run_args}
                    WORKING_DIRECTORY "${WORK_DIR}"
                    OUTPUT_FILE "${WORK_DIR}/${run}.stdout" ERROR_FILE "${WORK_DIR}/${run}.stderr"
                    RESULT_VARIABLE run_status)
    foreach(stream stdout stderr)
      execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/run.${stream}"
                              "${WORK_DIR}/${run}.${stream}" RESULT_VARIABLE differs)
      if(differs)
        fail("the ${run} run's ${stream} differs from the cold run's")
      endif()
    endforeach()
    if(NOT run_status STREQUAL "${status}")
      fail("exit code ${run_status} in the ${run} run, ${status} in the cold run")
    endif()
    if(run STREQUAL "warm")
      set(warm_cache none)
      if(EXISTS "${WORK_DIR}/run.cache")
        file(SHA256 "${WORK_DIR}/run.cache" warm_cache)
      endif()
      if(NOT warm_cache STREQUAL "${cold_cache}")
        fail("the warm run read an image again and wrote the cache")
      endif()
    endif()
  endforeach()
endif()
if(JSON)
  execute_process(COMMAND ${emulator} "${JSONCHECK}" "${stdout_file}"
                  RESULT_VARIABLE checked OUTPUT_VARIABLE check_text ERROR_VARIABLE check_text)
  if(checked)
    fail("standard output is not valid JSON Lines:\n${check_text}")
  endif()
endif()
if(CSV_JSON)
  list(TRANSFORM args REPLACE "^--csv$" "--json" OUTPUT_VARIABLE json_args)
  execute_process(${feed} COMMAND ${wrap} ${launcher} ${emulator} "${HDRPEEK}" ${json_args}
                  WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_FILE "${WORK_DIR}/run.json"
                  RESULT_VARIABLE json_status)
  execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/csv_json_check.py"
                          "${stdout_file}" "${WORK_DIR}/run.json"
                  RESULT_VARIABLE checked OUTPUT_VARIABLE check_text ERROR_VARIABLE check_text)
  if(checked)
    fail("the CSV differs from the JSON of the same run:\n${check_text}")
  endif()
  if(NOT json_status STREQUAL "${status}")
    fail("exit code ${json_status} with --json, ${status} with --csv")
  endif()
endif()
if(DEFINED FIXDAT)
  set(fixdat "${WORK_DIR}/fix.dat")
  if(NOT EXISTS "${fixdat}")
    fail("no fix.dat was written")
  else()
    compare(fixdat "${TESTDATA}/${FIXDAT}.fixdat" "${fixdat}")
    execute_process(COMMAND ${emulator} "${DATGAMES}" "${fixdat}"
                    OUTPUT_FILE "${WORK_DIR}/ours.games" RESULT_VARIABLE listed)
    if(listed)
      fail("the DAT reader cannot read fix.dat back: ${listed}")
    endif()
    compare(ours.games "${TESTDATA}/${FIXDAT}.games" "${WORK_DIR}/ours.games")
    execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/dat_games.py" "${fixdat}"
                    OUTPUT_FILE "${WORK_DIR}/python.games" RESULT_VARIABLE listed)
    if(listed)
      fail("Python's XML parser cannot read fix.dat back: ${listed}")
    endif()
    compare(python.games "${TESTDATA}/${FIXDAT}.games" "${WORK_DIR}/python.games")
  endif()
endif()
if(SUMMARY_CHECK)
  execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/summary_check.py"
                          "${stdout_file}" "${WORK_DIR}/run.stderr"
                  RESULT_VARIABLE checked OUTPUT_VARIABLE check_text ERROR_VARIABLE check_text)
  if(checked)
    fail("the summary does not match the run's lines:\n${check_text}")
  endif()
endif()
if(NOT status STREQUAL "${STATUS}")
  fail("exit code ${status}, expected ${STATUS}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed; outputs kept in ${WORK_DIR}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
