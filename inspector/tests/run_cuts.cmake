# Runs hdrpeek on the sample cut to each length from FIRST to LAST in one stored order, with
# standard input at its end: standard output must be what the generator wrote beside each cut,
# after the banner, the status 0, standard error empty and the cut file unchanged.
#
# -D variables: HDRPEEK, MKIMAGE, ORDER (z64|v64|n64), FIRST, LAST, BUILD_DATE, WORK_DIR, and
# LAUNCHER, an optional command put before hdrpeek, "|"-separated.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${MKIMAGE}" cuts ${ORDER} ${FIRST} ${LAST} "${WORK_DIR}"
                RESULT_VARIABLE made)
if(made)
  message(FATAL_ERROR "${MKIMAGE} cuts ${ORDER} ${FIRST} ${LAST} failed: ${made}")
endif()
set(no_input "${WORK_DIR}/no-input")
file(WRITE "${no_input}" "")
string(REPLACE "|" ";" launcher "${LAUNCHER}")
set(banner "<< Cartoscope V1.9a by Vexmoor >> * ${BUILD_DATE} *\n")

set(failed "")
foreach(length RANGE ${FIRST} ${LAST})
  set(image "cut_${length}.${ORDER}")
  file(SHA256 "${WORK_DIR}/${image}" before)
  execute_process(COMMAND ${launcher} "${HDRPEEK}" "${image}" WORKING_DIRECTORY "${WORK_DIR}"
                  INPUT_FILE "${no_input}" OUTPUT_FILE "${WORK_DIR}/cut_${length}.stdout"
                  ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(SHA256 "${WORK_DIR}/${image}" after)
  file(READ "${WORK_DIR}/cut_${length}.expected" body)
  string(SHA256 want "${banner}${body}")
  file(SHA256 "${WORK_DIR}/cut_${length}.stdout" got)

  set(problems "")
  if(NOT got STREQUAL want)
    file(WRITE "${WORK_DIR}/cut_${length}.want" "${banner}${body}")
    execute_process(COMMAND diff -u "cut_${length}.want" "cut_${length}.stdout"
                    WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_VARIABLE diff_text)
    string(APPEND problems "\n  standard output differs:\n${diff_text}")
  endif()
  if(NOT status STREQUAL "0")
    string(APPEND problems "\n  exit status ${status}, expected 0")
  endif()
  if(NOT errors STREQUAL "")
    string(APPEND problems "\n  standard error is not empty:\n${errors}")
  endif()
  if(NOT after STREQUAL before)
    string(APPEND problems "\n  the image changed")
  endif()
  if(problems STREQUAL "")
    file(REMOVE "${WORK_DIR}/${image}" "${WORK_DIR}/cut_${length}.expected"
                "${WORK_DIR}/cut_${length}.stdout")
  else()
    message("${image}:${problems}")
    list(APPEND failed ${length})
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${ORDER} cuts failing at lengths: ${failed}; files kept in ${WORK_DIR}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
