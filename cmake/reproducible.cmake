# Byte-identical binaries from any checkout and build directory: file paths that reach the
# objects are written relative to the source and build roots. Dates follow SOURCE_DATE_EPOCH
# (the compiler honours it, and so does the configure step that dates hdrpeek's banner).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # The build directory comes last because it may lie inside the source tree, and the last
  # matching map wins.
  # The compiler's own option, which the resource compiler of a Windows build would refuse.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                      "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
endif()
if(MINGW)
  # The PE header's link time would make every link differ.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
