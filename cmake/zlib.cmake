# zlib (Debian's zlib1g-dev, and libz-mingw-w64-dev for the Windows build) inflates the images
# inside zip and gzip files and computes the CRC-32 of a boot code, as ZLIB::ZLIB. The Windows
# programs link its static library, which zlib's licence allows, so no DLL ships beside them.
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND)
  if(WIN32)
    message(FATAL_ERROR "zlib for Windows not found: install libz-mingw-w64-dev")
  endif()
  message(FATAL_ERROR "zlib not found: install zlib1g-dev")
endif()
