# Builds every target, tests and libraries alike, with the sanitizers listed in SANITIZERS
# (for example "address;undefined"), so that a fault anywhere in a run stops it.
set(SANITIZERS "" CACHE STRING "Sanitizers for every target, e.g. address;undefined")

if(SANITIZERS)
  if(MSVC)
    message(FATAL_ERROR "SANITIZERS is for GCC and Clang")
  endif()
  list(JOIN SANITIZERS "," sanitizer_list)
  # No recovery: the first report ends the process with a failing status, so no test can pass
  # over it.
  add_compile_options(-fsanitize=${sanitizer_list} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${sanitizer_list} -fno-sanitize-recover=all)
  # With GCC, a sanitized program starts in two thirds of the time when it is not position
  # independent (the metadata of its checks then needs no relocations) and holds the runtimes
  # itself (the leak check then scans one copy of their data); the whole-program tests start
  # the programs tens of thousands of times. ThreadSanitizer keeps GCC's defaults.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT "thread" IN_LIST SANITIZERS)
    add_link_options(-no-pie)
    if("address" IN_LIST SANITIZERS)
      add_link_options(-static-libasan)
    endif()
    if("undefined" IN_LIST SANITIZERS)
      add_link_options(-static-libubsan)
    endif()
  endif()
  # Bounds checks in std::array and std::span find an overrun inside one object (a cheat slot
  # past the tenth, say), which AddressSanitizer cannot see.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
