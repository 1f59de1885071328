#include "n64tools/console.hpp"

#include "n64tools/win32.hpp"

#include <io.h>
#include <stdio.h> // _fileno
#include <windows.h>

namespace n64tools {

void prepare_console(bool binary_input) {
    win32::prepare_console(binary_input);
}

char** utf8_arguments(int& argc, char** argv) {
    return win32::utf8_arguments(argc, argv);
}

// Only a console has a console mode; a file, a pipe and the NUL device do not.
bool is_terminal(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

} // namespace n64tools
