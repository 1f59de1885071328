#include "n64tools/console.hpp"

namespace n64tools {

// POSIX streams never translate line ends, so there is nothing to do.
void prepare_console(bool /*binary_input*/) {}

// A POSIX name is the bytes given, which open the file whatever their encoding.
char** utf8_arguments(int& /*argc*/, char** argv) {
    return argv;
}

} // namespace n64tools
