#include "console.hpp"

#include "n64tools/win32.hpp"

namespace brindle {

// Standard input too: a CR LF read in text mode would become "\n", and a database through a
// pipe would differ from one in a file.
void prepare_console() {
    n64tools::win32::prepare_console(true);
}

char** utf8_arguments(int& argc, char** argv) {
    return n64tools::win32::utf8_arguments(argc, argv);
}

} // namespace brindle
