# Version information in each Windows program (windres), which the file's Properties show:
# product name and version, the program's description, copyright and original file name.
enable_language(RC)

# The copyright line of the licence, so that both say the same.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE RC_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set(RC_VENDOR "The n64tools developers")

# add_version_resource(<program> <description>)
function(add_version_resource program description)
  set(RC_PROGRAM ${program})
  set(RC_DESCRIPTION "${description}")
  set(rc ${PROJECT_BINARY_DIR}/version/${program}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  # A target of its own, so the program's compile options and definitions stay out of windres.
  add_library(${program}_version OBJECT ${rc})
  target_link_libraries(${program} PRIVATE ${program}_version)
  if(BUILD_TESTING)
    add_test(NAME version.${program}
      COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${program}> -DPROGRAM=${program}
        -DVERSION=${PROJECT_VERSION} "-DCOPYRIGHT=${RC_COPYRIGHT}"
        -P ${PROJECT_SOURCE_DIR}/cmake/check-version-resource.cmake)
  endif()
endfunction()
