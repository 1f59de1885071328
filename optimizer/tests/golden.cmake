# Whole-program cases: each runs the built brindle in a scratch directory and compares its
# standard output, output file and exit status byte for byte.
set(BRINDLE_CASE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/run_case.cmake)
set(BRINDLE_TESTDATA ${PROJECT_SOURCE_DIR}/optimizer/testdata)
# A list cannot pass through -D as one value, so the launcher travels "|"-separated.
string(REPLACE ";" "|" BRINDLE_LAUNCHER "${PROGRAM_LAUNCHER}")

function(brindle_case name)
  set(flags PIPE_IN PIPE_OUT NO_STDOUT STDOUT_IS_OUTPUT NATIVE_INPUT)
  set(values INPUT INPUT_NAME SETUP STDIN STDOUT_TO STDOUT_APPEND STDOUT MESSAGE STDOUT_TEXT
    STDERR STDERR_TEXT STATUS EXPECT NO_OUTPUT OUTPUT_NAME LINK_NAME)
  cmake_parse_arguments(PARSE_ARGV 1 C "${flags}" "${values}" "ARGS")
  set(defs -DPROGRAM=$<TARGET_FILE:brindle> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cases/${name})
  # A cross-built brindle runs through the emulator and writes the target's line ends.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
    list(APPEND defs "-DEMULATOR=${emulator}")
  endif()
  if(WIN32)
    list(APPEND defs -DCRLF=ON)
  endif()
  foreach(var IN LISTS values)
    if(DEFINED C_${var})
      list(APPEND defs "-D${var}=${C_${var}}")
    endif()
  endforeach()
  foreach(var IN LISTS flags)
    if(C_${var})
      list(APPEND defs -D${var}=ON)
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

# The options. Each row of a table is one run: a name, then the arguments ("|"-separated).
set(banner "== Brindlewort Ver 0.03 by Vexmoor ==\\n\\n")
set(script_usage "usage: brindle [OPTION]... INPUT OUTPUT\\n       brindle --check [OPTION]... INPUT\\n")
set(modern ${PROJECT_SOURCE_DIR}/samples/modern.rdb)
set(classic_out ${BRINDLE_TESTDATA}/modern.expected)
set(classic_console ${BRINDLE_TESTDATA}/modern.stdout)
set(kept_out ${BRINDLE_TESTDATA}/modern.keep.expected)
set(kept_console ${BRINDLE_TESTDATA}/modern.keep.stdout)

brindle_case(golden.modern INPUT ${modern} ARGS in.rdb out.rdb
  STDOUT ${classic_console} EXPECT ${classic_out})
foreach(row "short|-k" "long|--keep-unknown" "abbreviated|--keep" "then_end_of_options|-k|--")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name)
  brindle_case(keep.${name} INPUT ${modern} ARGS ${row} in.rdb out.rdb
    STDOUT ${kept_console} EXPECT ${kept_out})
endforeach()
foreach(row "short|-q|classic" "long|--quiet|classic" "abbreviated|--qu|classic"
    "bundled_with_keep|-qk|kept" "with_keep|-q|--keep-unknown|kept")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name)
  list(POP_BACK row kind)
  brindle_case(quiet.${name} INPUT ${modern} ARGS ${row} in.rdb out.rdb
    NO_STDOUT EXPECT ${${kind}_out})
endforeach()
brindle_case(quiet.keeps_the_error INPUT ${modern} ARGS -q missing.rdb out.rdb
  STDOUT_TEXT "Cannot Open a missing.rdb\\n" STATUS 1 NO_OUTPUT out.rdb)

# Options after the operands are ignored, like any argument after the second operand.
brindle_case(options_after_operands.ignored INPUT ${modern} ARGS in.rdb out.rdb --quiet -k
  STDOUT ${classic_console} EXPECT ${classic_out})
brindle_case(end_of_options.before_a_dash_name INPUT ${modern} INPUT_NAME -odd.rdb
  ARGS -- -odd.rdb out.rdb STDOUT ${classic_console} EXPECT ${classic_out})
brindle_case(end_of_options.missing INPUT ${modern} INPUT_NAME -odd.rdb ARGS -odd.rdb out.rdb
  NO_STDOUT STDERR_TEXT "brindle: unknown option '-o'\\n${script_usage}" STATUS 1
  NO_OUTPUT out.rdb)

# Standard input and output, each a real pipe; the console text then moves to standard error.
brindle_case(pipe.input INPUT ${modern} PIPE_IN ARGS -k - out.rdb
  STDOUT ${kept_console} EXPECT ${kept_out})
brindle_case(pipe.output INPUT ${modern} PIPE_OUT ARGS -k in.rdb -
  STDERR ${kept_console} STDOUT_IS_OUTPUT EXPECT ${kept_out})
brindle_case(pipe.both INPUT ${modern} PIPE_IN PIPE_OUT ARGS - -
  STDERR ${classic_console} STDOUT_IS_OUTPUT EXPECT ${classic_out})
brindle_case(pipe.both_quiet INPUT ${modern} PIPE_IN PIPE_OUT ARGS -q - -
  STDOUT_IS_OUTPUT EXPECT ${classic_out})
brindle_case(pipe.output_missing_input ARGS missing.rdb -
  NO_STDOUT STDERR_TEXT "${banner}Cannot Open a missing.rdb\\n" STATUS 1)
brindle_case(pipe.input_to_missing_directory INPUT ${modern} PIPE_IN ARGS - nowhere/out.rdb
  MESSAGE "Cannot Open a nowhere/out.rdb" STATUS 1)
if(EXISTS /dev/full)
  brindle_case(pipe.output_full INPUT ${BRINDLE_TESTDATA}/worked_example.rdb ARGS in.rdb -
    STDOUT_TO /dev/full STDERR_TEXT "${banner}2:Alpha\\n4:Gamma\\nCannot Write a -\\n"
    STATUS 1)
  brindle_case(pipe.output_full_quiet INPUT ${BRINDLE_TESTDATA}/worked_example.rdb
    ARGS -q in.rdb - STDOUT_TO /dev/full STDERR_TEXT "Cannot Write a -\\n" STATUS 1)
endif()
# The same-file refusal, with one end a standard stream: the input file must stay whole.
brindle_case(error.same_as_standard_input INPUT ${modern} STDIN in.rdb ARGS - in.rdb
  MESSAGE "Cannot Open a in.rdb: it is the input file" STATUS 1)
brindle_case(error.same_as_standard_output INPUT ${modern} STDOUT_APPEND in.rdb ARGS in.rdb -
  STDERR_TEXT "${banner}Cannot Open a -: it is the input file\\n" STATUS 1)
brindle_case(error.standard_input_same_as_standard_output INPUT ${modern} STDIN in.rdb
  STDOUT_APPEND in.rdb ARGS - - STDERR_TEXT "${banner}Cannot Open a -: it is the input file\\n"
  STATUS 1)

foreach(row "short|-h" "long|--help" "abbreviated|--he" "before_an_unknown_option|-h|-x"
    "in_a_bundle|-kh" "with_operands|-h|in.rdb|out.rdb")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name)
  brindle_case(help.${name} ARGS ${row} STDOUT ${BRINDLE_TESTDATA}/help.stdout NO_OUTPUT out.rdb)
endforeach()
foreach(row "short|-V" "long|--version" "abbreviated|--vers")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name)
  brindle_case(version.${name} ARGS ${row} STDOUT_TEXT "brindle ${PROJECT_VERSION}\\n")
endforeach()

# Command-line errors: standard error only, exit status 1, no wait for a key, nothing touched.
foreach(row "short|-x|-x" "long|--bogus|--bogus" "in_a_bundle|-kx|-x" "dash_in_a_bundle|-k-|--"
    "with_a_value|--quiet=1|--quiet=1" "longer_than_an_option|--keep-unknowns|--keep-unknowns")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 option)
  list(GET row 2 typed)
  brindle_case(error.unknown_option.${name} INPUT ${modern} ARGS ${option} in.rdb out.rdb
    NO_STDOUT STDERR_TEXT "brindle: unknown option '${typed}'\\n${script_usage}" STATUS 1
    NO_OUTPUT out.rdb)
endforeach()
foreach(row "option_alone|-k" "one_operand|-q|in.rdb" "end_of_options_alone|--"
    "end_of_options_and_one_operand|--|-")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name)
  brindle_case(error.too_few_operands.${name} INPUT ${modern} ARGS ${row}
    NO_STDOUT STDERR_TEXT "${script_usage}" STATUS 1 NO_OUTPUT out.rdb)
endforeach()
# A lone "-" is an operand, so this is a bare run: the classic usage and the wait for a key.
brindle_case(error.dash_alone ARGS - MESSAGE ${usage} STATUS 1)

# Warnings: one line on standard error for each thing left out or not understood, in the order
# of the input's lines, then the summary; the rest of the run is as without them.
set(warned ${BRINDLE_TESTDATA}/warnings)
brindle_case(warnings.short INPUT ${warned}.rdb ARGS -qW in.rdb out.rdb NO_STDOUT
  STDERR ${warned}.stderr EXPECT ${warned}.expected)
brindle_case(warnings.long_with_the_console INPUT ${warned}.rdb ARGS --warnings in.rdb out.rdb
  STDOUT ${warned}.stdout STDERR ${warned}.stderr EXPECT ${warned}.expected)
brindle_case(warnings.keeping_unknown_lines INPUT ${warned}.rdb ARGS -qkW in.rdb out.rdb
  NO_STDOUT STDERR ${warned}.keep.stderr EXPECT ${warned}.keep.expected)
brindle_case(warnings.missing_input_has_no_summary ARGS -W missing.rdb out.rdb
  MESSAGE "Cannot Open a missing.rdb" STATUS 1 NO_OUTPUT out.rdb)

# A check: brindle's own output passes, with the options that wrote it; anything else fails at
# the line of its first difference; trouble exits with 2, so that a script can tell the two.
foreach(input IN LISTS golden_inputs)
  get_filename_component(case ${input} NAME_WE)
  brindle_case(check.own_output.${case} INPUT ${BRINDLE_TESTDATA}/${case}.expected
    NATIVE_INPUT ARGS --check in.rdb NO_STDOUT)
endforeach()
brindle_case(check.own_output.modern_kept INPUT ${kept_out} NATIVE_INPUT
  ARGS -k --check in.rdb NO_STDOUT)
brindle_case(check.own_output.warnings_kept INPUT ${warned}.keep.expected NATIVE_INPUT
  ARGS --check -kW in.rdb NO_STDOUT
  STDERR_TEXT "brindle: 5 entries written, 0 not written, 0 lines dropped\\n")
brindle_case(check.kept_output_without_keep INPUT ${kept_out} NATIVE_INPUT
  ARGS --check in.rdb NO_STDOUT STDERR_TEXT "in.rdb:24: not in canonical form\\n" STATUS 1)
brindle_case(check.sample INPUT ${PROJECT_SOURCE_DIR}/samples/sample.rdb ARGS --check in.rdb
  NO_STDOUT STDERR_TEXT "in.rdb:1: not in canonical form\\n" STATUS 1)
brindle_case(check.altered INPUT ${BRINDLE_TESTDATA}/check_altered.rdb NATIVE_INPUT
  ARGS --che in.rdb
  NO_STDOUT STDERR_TEXT "in.rdb:21: not in canonical form\\n" STATUS 1)
brindle_case(check.with_warnings INPUT ${warned}.rdb ARGS --check -W in.rdb NO_STDOUT
  STDERR ${warned}.check.stderr STATUS 1)
brindle_case(check.standard_input INPUT ${BRINDLE_TESTDATA}/check_altered.rdb NATIVE_INPUT PIPE_IN
  ARGS --check - NO_STDOUT STDERR_TEXT "-:21: not in canonical form\\n" STATUS 1)
foreach(row "no_operand|--check" "two_operands|--check|in.rdb|in.rdb")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name)
  brindle_case(check.usage.${name} INPUT ${worked}.rdb ARGS ${row} NO_STDOUT
    STDERR_TEXT "${script_usage}" STATUS 2)
endforeach()
foreach(row "after|--check|-x|-x" "before|-x|--check|-x" "in_a_bundle|--check|-Wz|-z")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name)
  list(POP_BACK row typed)
  brindle_case(check.unknown_option.${name} INPUT ${worked}.rdb ARGS ${row} in.rdb NO_STDOUT
    STDERR_TEXT "brindle: unknown option '${typed}'\\n${script_usage}" STATUS 2)
endforeach()
brindle_case(check.missing_input ARGS --check missing.rdb NO_STDOUT
  STDERR_TEXT "Cannot Open a missing.rdb\\n" STATUS 2)
brindle_case(check.directory_input SETUP directory ARGS --check dir NO_STDOUT
  STDERR_TEXT "Cannot Open a dir\\n" STATUS 2)
if(EXISTS /proc/self/mem)
  brindle_case(check.read_failure ARGS --check /proc/self/mem NO_STDOUT
    STDERR_TEXT "Cannot Read a /proc/self/mem\\n" STATUS 2)
endif()

# An OUTPUT that is standard output by another name is written as "-" is: the data alone on
# standard output, the console on standard error.
set(stdout_cases ${CMAKE_CURRENT_BINARY_DIR}/cases)
brindle_case(stdout.same_file_by_name INPUT ${worked}.rdb ARGS in.rdb out.rdb
  STDOUT_TO ${stdout_cases}/stdout.same_file_by_name/out.rdb
  STDERR ${worked}.stdout EXPECT ${worked}.expected)
if(NOT WIN32)
  foreach(row "dev_stdout|/dev/stdout" "proc_fd|/proc/self/fd/1")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 path)
    brindle_case(stdout.${name} INPUT ${worked}.rdb ARGS in.rdb ${path} STDOUT_IS_OUTPUT
      STDERR ${worked}.stdout EXPECT ${worked}.expected)
    brindle_case(stdout.${name}_pipe INPUT ${worked}.rdb PIPE_OUT ARGS in.rdb ${path}
      STDOUT_IS_OUTPUT STDERR ${worked}.stdout EXPECT ${worked}.expected)
  endforeach()
  brindle_case(error.same_as_standard_output_by_name INPUT ${modern} STDOUT_APPEND in.rdb
    ARGS in.rdb /dev/stdout
    STDERR_TEXT "${banner}Cannot Open a /dev/stdout: it is the input file\\n" STATUS 1)
endif()
