# Platform code comes in pairs, <name>_posix.cpp and <name>_win32.cpp; this picks one for a
# program whose directory holds such a pair.
if(WIN32)
  set(platform_suffix win32)
else()
  set(platform_suffix posix)
endif()

function(add_platform_source target directory name)
  target_sources(${target}
    PRIVATE ${PROJECT_SOURCE_DIR}/${directory}/${name}_${platform_suffix}.cpp)
endfunction()

add_platform_source(brindle optimizer console)
if(TARGET hdrpeek AND EXISTS ${PROJECT_SOURCE_DIR}/inspector/console_posix.cpp)
  add_platform_source(hdrpeek inspector console)
endif()
add_platform_source(romfix fixer console)

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/version-resource.cmake)
  add_version_resource(brindle "brindle: writes a normalised copy of a ROM settings database")
  if(TARGET hdrpeek)
    add_version_resource(hdrpeek "hdrpeek: prints the header of an N64 ROM image")
  endif()
  add_version_resource(romfix "romfix: writes N64 ROM images in another byte order, fixed or renamed")
endif()
