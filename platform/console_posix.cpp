#include "n64tools/console.hpp"

#include <unistd.h>

namespace n64tools {

// POSIX streams never translate line ends, so there is nothing to do.
void prepare_console(bool /*binary_input*/) {}

// A POSIX name is the bytes given, which open the file whatever their encoding.
char** utf8_arguments(int& /*argc*/, char** argv) {
    return argv;
}

bool is_terminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

} // namespace n64tools
