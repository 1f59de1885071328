# Fuzz harnesses in fuzz/, one per library entry point. With BUILD_FUZZERS (clang) each is a
# libFuzzer program; otherwise each links a small replay main. With tests on, CTest replays each
# seed corpus either way, so every seed and every input that once failed stays a test.
option(BUILD_FUZZERS "Build the fuzz harnesses as libFuzzer programs (needs clang)" OFF)

if(BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BUILD_FUZZERS needs clang, which has libFuzzer")
  endif()
  # Without coverage instrumentation in the libraries, libFuzzer would fuzz blind.
  if(NOT "fuzzer-no-link" IN_LIST SANITIZERS)
    message(FATAL_ERROR "BUILD_FUZZERS needs fuzzer-no-link in SANITIZERS")
  endif()
endif()

# add_fuzzer(<name> LIBRARIES <targets>...): fuzz/<name>.cpp, seeds in fuzz/corpus/<name>/.
function(add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES")
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  project_warnings(${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(BUILD_FUZZERS)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(replay -runs=0 ${corpus})
  else()
    target_link_libraries(${name} PRIVATE fuzz_replay_main)
    set(replay ${corpus})
  endif()
  if(BUILD_TESTING)
    add_test(NAME fuzz.${name}.replay COMMAND ${name} ${replay})
  endif()
endfunction()

# The harnesses hand the library memory-backed C streams, which only POSIX C libraries have. A
# build with neither tests nor fuzzers (the release build) would only compile them for nothing.
if(NOT WIN32 AND (BUILD_TESTING OR BUILD_FUZZERS))
  add_subdirectory(fuzz)
endif()
