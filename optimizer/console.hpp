#pragma once

namespace brindle {

// Makes standard input, output and error pass bytes through unchanged, so the console text and
// a database through a pipe are the same on every platform; called once, before any I/O.
void prepare_console();

} // namespace brindle
