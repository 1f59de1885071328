#include "command_line.hpp"

#include <getopt.h>

namespace brindle {
namespace {

constexpr int kCheck = 256; // a long option alone, with no letter
constexpr const char* kShortOptions = "+hkqVW";
constexpr option kLongOptions[] = {
    {"check", no_argument, nullptr, kCheck},
    {"help", no_argument, nullptr, 'h'},
    {"keep-unknown", no_argument, nullptr, 'k'},
    {"quiet", no_argument, nullptr, 'q'},
    {"version", no_argument, nullptr, 'V'},
    {"warnings", no_argument, nullptr, 'W'},
    {nullptr, 0, nullptr, 0},
};

// The option as typed: a long one is its whole argument, a short one its own letter. The
// letter is counted from the calls spent on one argument, since getopt implementations do
// not agree on what optopt holds for every character.
std::string as_typed(const char* argument, int letter) {
    if (argument[0] == '-' && argument[1] == '-') return argument;
    return std::string{'-', argument[letter]};
}

} // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine command;
    opterr = 0; // brindle words its own messages
    int argument = 0;
    int letter = 0;
    for (;;) {
        const int at = optind;
        letter = at == argument ? letter + 1 : 1;
        argument = at;
        const int option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (option == -1) break;
        // After an unknown option only a check matters still: it decides the exit status.
        if (command.action == Action::UnknownOption) {
            if (option == kCheck) command.check = true;
            continue;
        }
        switch (option) {
        case 'h':
            command.action = Action::Help;
            return command;
        case 'V':
            command.action = Action::Version;
            return command;
        case 'k':
            command.keep_unknown = true;
            break;
        case 'q':
            command.quiet = true;
            break;
        case 'W':
            command.warnings = true;
            break;
        case kCheck:
            command.check = true;
            break;
        default:
            command.action = Action::UnknownOption;
            command.unknown_option = as_typed(argv[at], letter);
            break;
        }
    }
    if (command.action == Action::UnknownOption) return command;
    const int operands = argc - optind;
    if (command.check) {
        if (operands != 1) command.action = Action::Usage;
        command.input = argv[optind];
        return command;
    }
    // Any option, "--" included, marks a run from a script, which must never wait for a key.
    const bool from_script = optind > 1;
    if (operands < 2) {
        command.action = from_script ? Action::Usage : Action::WaitingUsage;
        return command;
    }
    command.input = argv[optind];
    command.output = argv[optind + 1];
    return command;
}

} // namespace brindle
