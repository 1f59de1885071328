#include "console.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace hdrpeek {

// The C runtime's text mode would turn each "\n" of the messages into CR LF, on standard error
// as on standard output.
void prepare_console() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace hdrpeek
