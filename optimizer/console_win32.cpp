#include "console.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace brindle {

// The C runtime's text mode would turn each "\n" into CR LF, and a CR LF read from standard
// input into "\n", which would make a database through a pipe differ from one in a file.
void prepare_console() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace brindle
