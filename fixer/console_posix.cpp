#include "console.hpp"

namespace romfix {

// POSIX streams never translate line ends, so there is nothing to do.
void prepare_console() {}

// A POSIX name is the bytes given, which open the file whatever their encoding.
char** utf8_arguments(int& /*argc*/, char** argv) {
    return argv;
}

} // namespace romfix
