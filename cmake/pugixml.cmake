# pugixml (Debian's libpugixml-dev) reads dump DATs in the Linux build, as pugixml::pugixml. Debian
# ships it for Linux only, so the Windows build reads them with the system's XmlLite instead.
if(NOT WIN32)
  find_package(pugixml 1.11 CONFIG QUIET)
  if(NOT pugixml_FOUND)
    message(FATAL_ERROR "pugixml not found: install libpugixml-dev")
  endif()
endif()
