# `cmake --install`: on Windows one folder with the programs, their manuals as plain text, the
# README and the licence; elsewhere each program into bin/ with its manual page in
# share/man/man1/, and the README and licence into share/doc/<package>/.
include(GNUInstallDirs)

if(WIN32)
  # Windows has no man, so the pages are rendered here, at build time, as text files.
  find_program(GROFF_PROGRAM groff REQUIRED)
  set(manuals "")
  foreach(program brindle hdrpeek romfix)
    if(TARGET ${program})
      set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
      set(text ${PROJECT_BINARY_DIR}/manuals/${program}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF_PROGRAM} -DPAGE=${page} -DOUT=${text}
          -P ${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake
        DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake
        COMMENT "Rendering ${program}.txt" VERBATIM)
      list(APPEND manuals ${text})
      install(TARGETS ${program} RUNTIME DESTINATION .)
      install(FILES ${text} DESTINATION .)
    endif()
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${manuals})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  # The hash library's DLLs beside the programs, with the licence that lets them be replaced.
  install(FILES ${LIBGCRYPT_DLL} ${LIBGPG_ERROR_DLL} DESTINATION .)
  list(GET LIBGCRYPT_LICENSE_FILES 0 lgpl)
  list(GET LIBGCRYPT_LICENSE_FILES 1 gcrypt_notice)
  list(GET LIBGCRYPT_LICENSE_FILES 2 gpg_error_notice)
  install(FILES ${lgpl} DESTINATION . RENAME LGPL-2.1.txt)
  install(FILES ${gcrypt_notice} DESTINATION . RENAME libgcrypt-copyright.txt)
  install(FILES ${gpg_error_notice} DESTINATION . RENAME libgpg-error-copyright.txt)
  return()
endif()

foreach(program brindle hdrpeek romfix)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
