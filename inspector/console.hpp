#pragma once

namespace hdrpeek {

// Makes standard output and standard error pass bytes through unchanged, so the console text is
// the same on every platform; called once, before anything is printed.
void prepare_console();

} // namespace hdrpeek
