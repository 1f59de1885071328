# `cpack -G DEB`: one Debian package with the programs, from the install rules; in the Windows
# build `cpack -G ZIP`: n64tools-VERSION-win64.zip, whose one folder holds what those rules name.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The n64tools developers")
set(CPACK_PACKAGE_CONTACT "n64tools developers <n64tools@example.org>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console tools for Nintendo 64 emulator users")
# Lines of the long description, kept under 80 columns as Debian asks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Three small programs for people who run Nintendo 64 games in an emulator."
  "brindle reads the emulator's ROM settings database and writes a normalised"
  "copy, with every ROM entry in one canonical order and spelling. hdrpeek reads"
  "a ROM image in any of the three byte orders in use and prints its header,"
  "naming the boot chip (CIC). romfix writes images in another byte order, with"
  "their checksum fixed or named after a DAT, and never loses one.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) derives Depends from the libraries the programs really link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)
