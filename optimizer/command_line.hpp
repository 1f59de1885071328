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
    Usage,         // too few operands after an option, or not one with --check
    UnknownOption, // an option that brindle does not have
};

struct CommandLine {
    Action action = Action::Optimize;
    bool keep_unknown = false;
    bool quiet = false;
    bool warnings = false;
    // Reads INPUT only, to tell whether it is its own output; any trouble then exits with 2.
    bool check = false;
    const char* input = nullptr;
    const char* output = nullptr;
    // The unknown option as typed; for a short option in a bundle such as "-kx", "-x".
    std::string unknown_option;
};

// Options come first and end at the first operand or at "--"; what follows the two operands
// is ignored, options included. A check takes exactly one operand.
CommandLine parse_command_line(int argc, char** argv);

// "-" as an operand stands for standard input or standard output.
inline bool is_standard_stream(const char* operand) {
    return std::string_view(operand) == "-";
}

inline constexpr std::string_view kScriptUsage = "usage: brindle [OPTION]... INPUT OUTPUT\n"
                                                 "       brindle --check [OPTION]... INPUT\n";
inline constexpr std::string_view kWaitingUsage = " usage: brindle input.rdb output.rdb\n";
inline constexpr std::string_view kVersion = "brindle " BRINDLE_VERSION "\n";
inline constexpr std::string_view kHelp =
    "usage: brindle [OPTION]... INPUT OUTPUT\n"
    "       brindle --check [OPTION]... INPUT\n"
    "Writes a normalised copy of the ROM settings database INPUT to OUTPUT.\n"
    "An INPUT of - reads standard input; an OUTPUT of - (or one that is standard\n"
    "output) writes standard output, and the banner, the progress lines and the\n"
    "messages then go to standard error.\n"
    "\n"
    "  -k, --keep-unknown  keep the lines of an entry that hold no known setting, a\n"
    "                      last line without a line end and lines of any length,\n"
    "                      and write every entry, also one that lacks a name\n"
    "  -q, --quiet         print no banner and no progress lines\n"
    "  -W, --warnings      print on standard error one line, INPUT:LINE: what, for\n"
    "                      each thing left out or not understood, then a summary\n"
    "      --check         write nothing, and exit with 0 when INPUT is what brindle\n"
    "                      would write for it (with the other options), with 1 and\n"
    "                      INPUT:LINE: not in canonical form when not, with 2 on\n"
    "                      any trouble\n"
    "  -h, --help          print this help and exit\n"
    "  -V, --version       print the version and exit\n"
    "\n"
    "Options come before INPUT; \"--\" ends them.\n";

} // namespace brindle
