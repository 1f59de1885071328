# Each manual page must render without a single groff warning, and its SYNOPSIS must say what
# the program's own usage line says, and then what the usage line of its help says.
find_program(GROFF_PROGRAM groff)
# The arguments that make a program print its usage line; none means a run without any.
set(man_usage_arguments_brindle --help)
set(man_usage_arguments_romfix --help)
# The arguments that print a second usage line, the one of a run with options.
set(man_help_hdrpeek --help)

foreach(program brindle hdrpeek romfix)
  if(TARGET ${program})
    add_test(NAME man.${program}
      COMMAND ${CMAKE_COMMAND}
        -DGROFF=${GROFF_PROGRAM}
        -DPAGE=${PROJECT_SOURCE_DIR}/docs/man/${program}.1
        "-DRUN=${CMAKE_CROSSCOMPILING_EMULATOR}|$<TARGET_FILE:${program}>|${man_usage_arguments_${program}}"
        -DWORK=${PROJECT_BINARY_DIR}/man/${program}
        "-DHELP=${man_help_${program}}"
        -P ${PROJECT_SOURCE_DIR}/cmake/check-man-page.cmake)
  endif()
endforeach()
