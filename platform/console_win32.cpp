#include "n64tools/console.hpp"

#include "n64tools/win32.hpp"

namespace n64tools {

void prepare_console(bool binary_input) {
    win32::prepare_console(binary_input);
}

char** utf8_arguments(int& argc, char** argv) {
    return win32::utf8_arguments(argc, argv);
}

} // namespace n64tools
