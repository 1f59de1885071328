#include "console.hpp"

namespace hdrpeek {

// POSIX streams never translate line ends, so there is nothing to do.
void prepare_console() {}

} // namespace hdrpeek
