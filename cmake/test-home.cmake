# Every test of a folder runs with a home of its own under the build folder, so that none reads
# the user's cache of images or leaves one behind (on Windows the wine prefix is the home). Each
# CMakeLists.txt that adds tests calls give_tests_a_home() after the last of them.
set(N64TOOLS_TEST_HOME "${PROJECT_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${N64TOOLS_TEST_HOME}")

function(give_tests_a_home)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                 "HOME=set:${N64TOOLS_TEST_HOME}" "XDG_CACHE_HOME=unset:" "LOCALAPPDATA=unset:")
  endforeach()
endfunction()
