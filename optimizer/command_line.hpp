#pragma once

#include <string>
#include <string_view>

namespace brindle {

// What the command line asks for.
enum class Action {
    Optimize,      // read INPUT, write OUTPUT
    Help,          // print the help and stop
    Version,       // print the version and stop
    WaitingUsage,  // a run without options and too few operands: the usage, then a key
    Usage,         // too few operands after an option
    UnknownOption, // an option that brindle does not have
};

struct CommandLine {
    Action action = Action::Optimize;
    bool keep_unknown = false;
    bool quiet = false;
    const char* input = nullptr;
    const char* output = nullptr;
    // The unknown option as typed; for a short option in a bundle such as "-kx", "-x".
    std::string unknown_option;
};

// Options come first and end at the first operand or at "--"; what follows the two operands
// is ignored, options included.
CommandLine parse_command_line(int argc, char** argv);

// "-" as an operand stands for standard input or standard output.
inline bool is_standard_stream(const char* operand) {
    return std::string_view(operand) == "-";
}

inline constexpr std::string_view kScriptUsage = "usage: brindle [OPTION]... INPUT OUTPUT\n";
inline constexpr std::string_view kWaitingUsage = " usage: brindle input.rdb output.rdb\n";
inline constexpr std::string_view kVersion = "brindle " BRINDLE_VERSION "\n";
inline constexpr std::string_view kHelp =
    "usage: brindle [OPTION]... INPUT OUTPUT\n"
    "Writes a normalised copy of the ROM settings database INPUT to OUTPUT.\n"
    "An INPUT of - reads standard input; an OUTPUT of - writes standard output, and\n"
    "the banner, the progress lines and the messages then go to standard error.\n"
    "\n"
    "  -k, --keep-unknown  keep the lines of an entry that hold no known setting, and\n"
    "                      write every entry, also one that lacks a name\n"
    "  -q, --quiet         print no banner and no progress lines\n"
    "  -h, --help          print this help and exit\n"
    "  -V, --version       print the version and exit\n"
    "\n"
    "Options come before INPUT; \"--\" ends them.\n";

} // namespace brindle
