#include "console.hpp"

namespace brindle {

// POSIX streams never translate line ends, so there is nothing to do.
void prepare_console() {}

} // namespace brindle
