#include "console.hpp"

#include "n64tools/win32.hpp"

namespace romfix {

// romfix reads no standard input, so only its output is made binary.
void prepare_console() {
    n64tools::win32::prepare_console(false);
}

char** utf8_arguments(int& argc, char** argv) {
    return n64tools::win32::utf8_arguments(argc, argv);
}

} // namespace romfix
