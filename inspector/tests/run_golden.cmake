# Runs hdrpeek once per stored order (or once, for a case without images) with standard input
# at its end, and compares stdout byte for byte and the exit code with the case's expectation;
# standard error must stay empty and the image must be left as it was.
#
# -D variables:
#   HDRPEEK, MKIMAGE   the program and the image generator
#   EMULATOR           what runs both of them, "|"-separated (for a cross build)
#   CASE               the generator case that builds the file
#   NAME               the name of the file that CASE builds, without its extension (CASE)
#   MODE               orders: run on CASE.z64, CASE.v64 and CASE.n64
#                      raw:    run on CASE.bin, a file that is no image
#                      none:   run on ARG1 as given, or with no argument when ARG1 is undefined
#   ARG2               an optional second argument, which must change nothing
#   ARG1_IS_DIRECTORY  with MODE none: ARG1 is made as a directory first
#   LAUNCHER           an optional command put before hdrpeek, "|"-separated (valgrind, say)
#   EXPECTED           the expected stdout, with @BUILD_DATE@, @IMAGE@ and @ROM_FORMAT@ filled in
#   STATUS             the expected exit code
#   BUILD_DATE         the date that the program's banner shows
#   WORK_DIR           a directory of this case alone; hdrpeek runs inside it
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")

set(rom_format_z64 "Big Endian [A B C D]")
set(rom_format_v64 "Doctor V64 (Middle Endian) [B A D C]")
set(rom_format_n64 "Little Endian [D C B A]")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(no_input "${WORK_DIR}/no-input")
file(WRITE "${no_input}" "")
file(READ "${EXPECTED}" expected_template)
set(failures 0)
string(REPLACE "|" ";" launcher "${LAUNCHER}")

# The size and the first 64 KiB: all of every small image, and enough of the sparse big one.
function(fingerprint path out_var)
  file(SIZE "${path}" size)
  file(READ "${path}" head LIMIT 65536 HEX)
  string(SHA256 digest "${head}")
  set(${out_var} "${size}:${digest}" PARENT_SCOPE)
endfunction()

function(run_case label)
  set(image_path "${WORK_DIR}/${IMAGE}")
  if(DEFINED IMAGE AND NOT IMAGE STREQUAL "" AND NOT IS_DIRECTORY "${image_path}"
     AND EXISTS "${image_path}")
    fingerprint("${image_path}" before)
  endif()
  set(command ${launcher} ${emulator} "${HDRPEEK}")
  if(DEFINED IMAGE)
    list(APPEND command "${IMAGE}")
  endif()
  if(DEFINED ARG2)
    list(APPEND command "${ARG2}")
  endif()
  if(DEFINED IMAGE AND IMAGE STREQUAL "")
    # A list cannot hold an empty element, so the empty argument gets a call of its own.
    execute_process(COMMAND ${launcher} ${emulator} "${HDRPEEK}" "" WORKING_DIRECTORY "${WORK_DIR}"
                    INPUT_FILE "${no_input}" OUTPUT_FILE "${WORK_DIR}/${label}.stdout"
                    ERROR_VARIABLE errors RESULT_VARIABLE status)
  else()
    execute_process(COMMAND ${command} WORKING_DIRECTORY "${WORK_DIR}"
                    INPUT_FILE "${no_input}" OUTPUT_FILE "${WORK_DIR}/${label}.stdout"
                    ERROR_VARIABLE errors RESULT_VARIABLE status)
  endif()
  if(DEFINED before)
    fingerprint("${image_path}" after)
    if(NOT after STREQUAL before)
      message("${label}: ${IMAGE} changed")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
  if(NOT errors STREQUAL "")
    message("${label}: standard error is not empty:\n${errors}")
    math(EXPR failures "${failures} + 1")
  endif()

  string(CONFIGURE "${expected_template}" expected @ONLY)
  file(WRITE "${WORK_DIR}/${label}.expected" "${expected}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                          "${WORK_DIR}/${label}.expected" "${WORK_DIR}/${label}.stdout"
                  RESULT_VARIABLE differs)
  if(differs)
    execute_process(COMMAND diff -u "${label}.expected" "${label}.stdout"
                    WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE diff_text)
    message("${label}: stdout differs from ${EXPECTED}\n${diff_text}")
    math(EXPR failures "${failures} + 1")
  endif()
  if(NOT status STREQUAL "${STATUS}")
    message("${label}: exit code ${status}, expected ${STATUS}")
    math(EXPR failures "${failures} + 1")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# The generator is given a plain name and the file renamed, so that any NAME works with it.
function(make_file order path)
  execute_process(COMMAND ${emulator} "${MKIMAGE}" "${CASE}" ${order} "${WORK_DIR}/made.tmp"
                  RESULT_VARIABLE made)
  if(made)
    message(FATAL_ERROR "${MKIMAGE} ${CASE} ${order} failed: ${made}")
  endif()
  file(RENAME "${WORK_DIR}/made.tmp" "${path}")
endfunction()

if(NOT DEFINED NAME)
  set(NAME "${CASE}")
endif()
if(MODE STREQUAL "orders")
  foreach(order z64 v64 n64)
    set(IMAGE "${NAME}.${order}")
    set(ROM_FORMAT "${rom_format_${order}}")
    make_file(${order} "${WORK_DIR}/${IMAGE}")
    run_case(${order})
    # Removed at once: the big-file case makes sparse files of several GiB.
    file(REMOVE "${WORK_DIR}/${IMAGE}")
  endforeach()
elseif(MODE STREQUAL "raw")
  set(IMAGE "${NAME}.bin")
  make_file(raw "${WORK_DIR}/${IMAGE}")
  run_case(raw)
elseif(MODE STREQUAL "none")
  if(DEFINED ARG1)
    set(IMAGE "${ARG1}")
  endif()
  if(ARG1_IS_DIRECTORY)
    file(MAKE_DIRECTORY "${WORK_DIR}/${ARG1}")
  endif()
  run_case(run)
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${CASE}: ${failures} check(s) failed; outputs kept in ${WORK_DIR}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
