# The programs' version resources on Windows; their platform code is in platform/.
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/version-resource.cmake)
  add_version_resource(brindle "brindle: writes a normalised copy of a ROM settings database")
  if(TARGET hdrpeek)
    add_version_resource(hdrpeek "hdrpeek: prints the header of an N64 ROM image")
  endif()
  add_version_resource(romfix "romfix: writes N64 ROM images in another byte order, fixed or renamed")
endif()
