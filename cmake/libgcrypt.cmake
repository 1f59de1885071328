# libgcrypt (Debian's libgcrypt20-dev, and libgcrypt-mingw-w64-dev for the Windows build) for
# hdrpeek's CRC-32, MD5 and SHA-1, as the target Libgcrypt::Libgcrypt. The Windows programs take
# its DLLs, which the LGPL lets a user replace, instead of a static copy; copy_runtime_dlls puts
# them beside a program so that it runs from the build tree.
find_path(LIBGCRYPT_INCLUDE_DIR gcrypt.h)
if(WIN32)
  find_library(LIBGCRYPT_IMPLIB NAMES libgcrypt.dll.a)
  find_library(LIBGPG_ERROR_IMPLIB NAMES libgpg-error.dll.a)
  find_file(LIBGCRYPT_DLL libgcrypt-20.dll PATH_SUFFIXES bin)
  find_file(LIBGPG_ERROR_DLL libgpg-error-0.dll PATH_SUFFIXES bin)
  if(NOT LIBGCRYPT_INCLUDE_DIR OR NOT LIBGCRYPT_IMPLIB OR NOT LIBGPG_ERROR_IMPLIB
     OR NOT LIBGCRYPT_DLL OR NOT LIBGPG_ERROR_DLL)
    message(FATAL_ERROR "libgcrypt for Windows not found: install libgcrypt-mingw-w64-dev")
  endif()
  add_library(Libgcrypt::gpg_error SHARED IMPORTED)
  set_target_properties(Libgcrypt::gpg_error PROPERTIES
    IMPORTED_IMPLIB ${LIBGPG_ERROR_IMPLIB} IMPORTED_LOCATION ${LIBGPG_ERROR_DLL})
  add_library(Libgcrypt::Libgcrypt SHARED IMPORTED)
  set_target_properties(Libgcrypt::Libgcrypt PROPERTIES
    IMPORTED_IMPLIB ${LIBGCRYPT_IMPLIB} IMPORTED_LOCATION ${LIBGCRYPT_DLL}
    INTERFACE_INCLUDE_DIRECTORIES ${LIBGCRYPT_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES Libgcrypt::gpg_error)
  # The library's licence and the notices of both DLLs, which go wherever the DLLs are shipped.
  set(LIBGCRYPT_LICENSE_FILES
    /usr/share/common-licenses/LGPL-2.1
    /usr/share/doc/libgcrypt-mingw-w64-dev/copyright
    /usr/share/doc/libgpg-error-mingw-w64-dev/copyright)
else()
  find_library(LIBGCRYPT_LIBRARY NAMES gcrypt)
  if(NOT LIBGCRYPT_INCLUDE_DIR OR NOT LIBGCRYPT_LIBRARY)
    message(FATAL_ERROR "libgcrypt not found: install libgcrypt20-dev")
  endif()
  add_library(Libgcrypt::Libgcrypt UNKNOWN IMPORTED)
  set_target_properties(Libgcrypt::Libgcrypt PROPERTIES
    IMPORTED_LOCATION ${LIBGCRYPT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${LIBGCRYPT_INCLUDE_DIR})
endif()

# Copies the DLLs that `target` needs beside it after each link; nothing to do elsewhere.
function(copy_runtime_dlls target)
  if(WIN32)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:${target}>
              $<TARGET_FILE_DIR:${target}>
      COMMAND_EXPAND_LISTS VERBATIM)
  endif()
endfunction()
