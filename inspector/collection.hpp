#pragma once

#include "command_line.hpp"

namespace hdrpeek {

// A run for scripts: loads the settings database and the DAT that the command line names,
// then examines every operand (a folder as every file under it) on the processors that the
// process may use, and prints each in the order of the operands. Gives the exit status.
int examine_collection(const CommandLine& command);

} // namespace hdrpeek
