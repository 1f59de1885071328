#include "console.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace brindle {

// The C runtime's text mode would turn each "\n" of the messages into CR LF.
void prepare_console() {
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace brindle
