#pragma once

#include "hdrpeek/inspection.hpp"

#include <optional>
#include <span>

namespace hdrpeek {

// What the command line asks for. A run whose first argument is no option is a classic run of
// its first argument alone; with options every operand is examined, for scripts.
struct CommandLine {
    OutputStyle style = OutputStyle::Classic;
    bool verify = false;
    bool hash = false;
    const char* database = nullptr; // --rdb FILE
    const char* dat = nullptr;      // --dat FILE
    bool missing = false;           // the DAT's games that no image is, after the images
    const char* fixdat = nullptr;   // --fixdat FILE: the same games, written as a DAT
    bool summary = false;           // the counts of the run on standard error, last
    const char* cache = nullptr;    // --cache FILE, for the user's cache
    bool no_cache = false;          // --no-cache: neither read nor write one
    std::span<char* const> images;
    // Set when the command line itself ends the run: help, version or a mistake.
    std::optional<int> exit_status;
};

// Parses the options, printing help or the version on standard output and a mistake with the
// usage line on standard error, as the exit status that it sets says.
CommandLine parse_command_line(int argc, char** argv);

} // namespace hdrpeek
