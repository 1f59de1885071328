# Checks that the shipped sample image is exactly what the generator makes today.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${emulator} "${MKIMAGE}" sample z64 "${WORK_DIR}/sample.z64"
                RESULT_VARIABLE made)
if(made)
  message(FATAL_ERROR "${MKIMAGE} sample z64 failed: ${made}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SAMPLE}" "${WORK_DIR}/sample.z64"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${SAMPLE} is not what 'n64rom_mkimage sample z64' writes; regenerate it")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
