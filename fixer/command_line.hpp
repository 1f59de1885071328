#pragma once

#include "romfix/run.hpp"

#include <optional>
#include <span>

namespace romfix {

// What the command line asks for: the options, and the images, which follow them.
struct CommandLine {
    Options options;
    std::span<char* const> images;
    // Set when the command line itself ends the run: help, version or a mistake.
    std::optional<int> exit_status;
};

// Parses the options, printing help or the version on standard output and a mistake with the
// usage line on standard error, as the exit status that it sets says.
CommandLine parse_command_line(int argc, char** argv);

} // namespace romfix
