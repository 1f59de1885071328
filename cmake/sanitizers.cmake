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
  # Bounds checks in std::array and std::span find an overrun inside one object (a cheat slot
  # past the tenth, say), which AddressSanitizer cannot see.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
