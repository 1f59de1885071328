# Whole-program cases: each runs the built brindle in a scratch directory and compares its
# standard output, output file and exit status byte for byte.
set(BRINDLE_CASE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/run_case.cmake)
set(BRINDLE_TESTDATA ${PROJECT_SOURCE_DIR}/optimizer/testdata)
# A list cannot pass through -D as one value, so the launcher travels "|"-separated.
string(REPLACE ";" "|" BRINDLE_LAUNCHER "${PROGRAM_LAUNCHER}")

function(brindle_case name)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "INPUT;SETUP;STDOUT;MESSAGE;STATUS;EXPECT;NO_OUTPUT;INPUT_NAME;OUTPUT_NAME;LINK_NAME" "ARGS")
  set(defs -DPROGRAM=$<TARGET_FILE:brindle> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cases/${name})
  # A cross-built brindle runs through the emulator and writes the target's line ends.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
    list(APPEND defs "-DEMULATOR=${emulator}")
  endif()
  if(WIN32)
    list(APPEND defs -DCRLF=ON)
  endif()
  foreach(var INPUT SETUP STDOUT MESSAGE STATUS EXPECT NO_OUTPUT INPUT_NAME OUTPUT_NAME LINK_NAME)
    if(DEFINED C_${var})
      list(APPEND defs "-D${var}=${C_${var}}")
    endif()
  endforeach()
  string(REPLACE ";" "|" args "${C_ARGS}")
  add_test(NAME brindle.${name} COMMAND ${CMAKE_COMMAND} ${defs} "-DARGS=${args}"
    "-DLAUNCHER=${BRINDLE_LAUNCHER}" -P ${BRINDLE_CASE_SCRIPT})
  set_tests_properties(brindle.${name} PROPERTIES LABELS golden)
endfunction()

file(GLOB golden_inputs CONFIGURE_DEPENDS ${BRINDLE_TESTDATA}/*.rdb)
foreach(input IN LISTS golden_inputs)
  get_filename_component(case ${input} NAME_WE)
  brindle_case(golden.${case} INPUT ${input} ARGS in.rdb out.rdb
    STDOUT ${BRINDLE_TESTDATA}/${case}.stdout EXPECT ${BRINDLE_TESTDATA}/${case}.expected)
endforeach()
brindle_case(golden.sample INPUT ${PROJECT_SOURCE_DIR}/samples/sample.rdb ARGS in.rdb out.rdb
  STDOUT ${BRINDLE_TESTDATA}/sample.stdout EXPECT ${BRINDLE_TESTDATA}/sample.expected)
brindle_case(golden.extra_arguments_ignored INPUT ${BRINDLE_TESTDATA}/worked_example.rdb
  ARGS in.rdb out.rdb extra more
  STDOUT ${BRINDLE_TESTDATA}/worked_example.stdout
  EXPECT ${BRINDLE_TESTDATA}/worked_example.expected)

# Failures: one line on standard output, exit status 1, and the input left as it was.
set(usage " usage: brindle input.rdb output.rdb")
brindle_case(error.no_arguments MESSAGE ${usage} STATUS 1)
brindle_case(error.one_argument INPUT ${BRINDLE_TESTDATA}/empty.rdb ARGS in.rdb
  MESSAGE ${usage} STATUS 1)
brindle_case(error.missing_input ARGS missing.rdb out.rdb
  MESSAGE "Cannot Open a missing.rdb" STATUS 1 NO_OUTPUT out.rdb)
brindle_case(error.directory_input SETUP directory ARGS dir out.rdb
  MESSAGE "Cannot Open a dir" STATUS 1 NO_OUTPUT out.rdb)
brindle_case(error.output_in_missing_directory INPUT ${BRINDLE_TESTDATA}/worked_example.rdb
  ARGS in.rdb nowhere/out.rdb MESSAGE "Cannot Open a nowhere/out.rdb" STATUS 1)
brindle_case(error.directory_output INPUT ${BRINDLE_TESTDATA}/worked_example.rdb SETUP directory
  ARGS in.rdb dir MESSAGE "Cannot Open a dir" STATUS 1)
brindle_case(error.same_path INPUT ${BRINDLE_TESTDATA}/worked_example.rdb ARGS in.rdb ./in.rdb
  MESSAGE "Cannot Open a ./in.rdb: it is the input file" STATUS 1)
brindle_case(error.same_by_symlink INPUT ${BRINDLE_TESTDATA}/worked_example.rdb SETUP symlink
  ARGS in.rdb link.rdb MESSAGE "Cannot Open a link.rdb: it is the input file" STATUS 1)
brindle_case(error.same_by_hard_link INPUT ${BRINDLE_TESTDATA}/worked_example.rdb SETUP hardlink
  ARGS in.rdb link.rdb MESSAGE "Cannot Open a link.rdb: it is the input file" STATUS 1)
if(EXISTS /dev/full)
  brindle_case(error.full_disk INPUT ${BRINDLE_TESTDATA}/worked_example.rdb ARGS in.rdb /dev/full
    MESSAGE "2:Alpha\\n4:Gamma\\nCannot Write a /dev/full"
    STATUS 1)
endif()
# Reading this file fails at its first byte, which is a read error after a successful open.
if(EXISTS /proc/self/mem)
  brindle_case(error.read_failure ARGS /proc/self/mem out.rdb
    MESSAGE "Cannot Read a /proc/self/mem" STATUS 1)
endif()

# Names outside ASCII. Windows hands them to a program and opens them only through its wide
# calls, so there each is tried as input and as output, printed in a message, and reached by
# two names; on POSIX a name is bytes that pass through, which one case keeps so.
set(worked ${BRINDLE_TESTDATA}/worked_example)
function(brindle_names_case kind input output)
  brindle_case(names.${kind} INPUT ${worked}.rdb INPUT_NAME ${input} ARGS ${input} ${output}
    OUTPUT_NAME ${output} STDOUT ${worked}.stdout EXPECT ${worked}.expected ${ARGN})
endfunction()
if(WIN32)
  brindle_names_case(accents "Crème brûlée.rdb" "Ñandú açaí.rdb")
  brindle_names_case(japanese "ゼルダの伝説.rdb" "出力ファイル.rdb")
  brindle_names_case(emoji "🎮 games.rdb" "out 🍄.rdb")
  brindle_names_case(other_file_overwritten "ゼルダの伝説.rdb" "古い 🍄.rdb"
    SETUP copy LINK_NAME "古い 🍄.rdb")

  brindle_case(names.missing_input ARGS "ないファイル 🎮.rdb" out.rdb
    MESSAGE "Cannot Open a ないファイル 🎮.rdb" STATUS 1 NO_OUTPUT out.rdb)
  brindle_case(names.output_in_missing_directory INPUT ${worked}.rdb INPUT_NAME "ゼルダの伝説.rdb"
    ARGS "ゼルダの伝説.rdb" "無いフォルダ/出力 🍄.rdb"
    MESSAGE "Cannot Open a 無いフォルダ/出力 🍄.rdb" STATUS 1)
  brindle_case(names.same_path INPUT ${worked}.rdb INPUT_NAME "ゼルダの伝説.rdb"
    ARGS "ゼルダの伝説.rdb" "./ゼルダの伝説.rdb"
    MESSAGE "Cannot Open a ./ゼルダの伝説.rdb: it is the input file" STATUS 1)
  brindle_case(names.same_by_hard_link INPUT ${worked}.rdb INPUT_NAME "🎮 games.rdb"
    SETUP hardlink LINK_NAME "リンク 🍄.rdb" ARGS "🎮 games.rdb" "リンク 🍄.rdb"
    MESSAGE "Cannot Open a リンク 🍄.rdb: it is the input file" STATUS 1)
  # Windows finds names without regard to letter case, accented letters included.
  brindle_case(names.same_by_letter_case INPUT ${worked}.rdb INPUT_NAME "Crème brûlée.rdb"
    ARGS "Crème brûlée.rdb" "CRÈME BRÛLÉE.RDB"
    MESSAGE "Cannot Open a CRÈME BRÛLÉE.RDB: it is the input file" STATUS 1)
else()
  brindle_names_case(non_ascii "José_日本.rdb" "出力 🎮.rdb")
endif()
