# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64) and runs
# the built programs, tests included, under wine (wine, wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
# The posix thread model, because the win32 one lacks std::thread and std::mutex.
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, so that the .exe files run on any Windows without the toolchain's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine's loader sits at a fixed address with the kernel's randomly placed heap in the gigabyte
# above it; about one start in ten thousand that heap covers the address where wine must map the
# shared user data, and the program ends with status 1 before it runs (bench/wine-starts.sh
# counts them). Without address randomisation the heap stays just behind the loader.
find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
  find_program(SETARCH_PROGRAM setarch REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SETARCH_PROGRAM} -R ${WINE_PROGRAM})
endif()
