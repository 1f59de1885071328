# Each manual page must render without a single groff warning, and its SYNOPSIS must say what
# the program's own usage line says, and then what the usage line of its help says.
find_program(GROFF_PROGRAM groff)
set(man_help_hdrpeek --help)

foreach(program brindle hdrpeek)
  if(TARGET ${program})
    add_test(NAME man.${program}
      COMMAND ${CMAKE_COMMAND}
        -DGROFF=${GROFF_PROGRAM}
        -DPAGE=${PROJECT_SOURCE_DIR}/docs/man/${program}.1
        "-DRUN=${CMAKE_CROSSCOMPILING_EMULATOR}|$<TARGET_FILE:${program}>"
        -DWORK=${PROJECT_BINARY_DIR}/man/${program}
        "-DHELP=${man_help_${program}}"
        -P ${PROJECT_SOURCE_DIR}/cmake/check-man-page.cmake)
  endif()
endforeach()
