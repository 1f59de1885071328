#include "command_line.hpp"

#include <getopt.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace hdrpeek {

namespace {

constexpr const char* kUsage = "usage: hdrpeek [OPTION]... IMAGE...\n";

constexpr const char* kHelp =
    "usage: hdrpeek [OPTION]... IMAGE...\n"
    "Print the header report of each Nintendo 64 ROM image.\n"
    "\n"
    "  -c, --verify   check the header's CRC1 and CRC2 against the image\n"
    "  -j, --json     print one JSON object a line per image\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "With an option, every IMAGE is examined and nothing waits for a key. Without one,\n"
    "the first IMAGE alone is reported after a banner, and a key ends the run.\n"
    "Exit status: 0 when every IMAGE is an image and no checked checksum is BAD, else 1.\n";

// The leading "+" ends the options at the first operand, as the classic run needs.
constexpr const char* kShortOptions = "+cjhV";

constexpr std::array<option, 5> kLongOptions{{
    {"verify", no_argument, nullptr, 'c'},
    {"json", no_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

// "-" alone names a file, so only a longer argument that starts with "-" is an option.
bool is_option(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

// The number of long options whose name begins with `typed`, and whether one is exactly it.
struct LongMatches {
    int count = 0;
    bool exact = false;
};

LongMatches match_long_option(std::string_view typed) {
    LongMatches matches;
    for (const option& candidate : kLongOptions) {
        if (candidate.name == nullptr) break;
        const std::string_view name = candidate.name;
        if (name.starts_with(typed)) ++matches.count;
        if (name == typed) matches.exact = true;
    }
    return matches;
}

// Reports the option that getopt_long refused: a short one by its letter, a long one (which
// getopt_long has already stepped over) as typed.
void report_bad_option(char* const* argv) {
    if (optopt != 0 && std::strchr(kShortOptions + 1, optopt) == nullptr) {
        std::fprintf(stderr, "hdrpeek: unknown option '-%c'\n", optopt);
        return;
    }
    const char* typed = argv[optind - 1];
    std::string_view name = std::string_view(typed).substr(2);
    const bool has_value = name.find('=') != std::string_view::npos;
    name = name.substr(0, name.find('='));
    const LongMatches matches = match_long_option(name);
    if (has_value && (matches.exact || matches.count == 1)) {
        std::fprintf(stderr, "hdrpeek: option '%s' takes no value\n", typed);
    } else if (matches.count > 1) {
        std::fprintf(stderr, "hdrpeek: option '%s' is ambiguous\n", typed);
    } else {
        std::fprintf(stderr, "hdrpeek: unknown option '%s'\n", typed);
    }
}

} // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine command;
    if (argc < 2 || !is_option(argv[1])) {
        command.images = std::span<char* const>(argv, static_cast<std::size_t>(argc))
                             .subspan(1, argc < 2 ? 0 : 1);
        return command;
    }

    command.style = OutputStyle::Text;
    opterr = 0;
    int option_char = 0;
    while ((option_char = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr)) !=
           -1) {
        switch (option_char) {
        case 'c':
            command.verify = true;
            break;
        case 'j':
            command.style = OutputStyle::Json;
            break;
        case 'h':
            std::fputs(kHelp, stdout);
            command.exit_status = 0;
            return command;
        case 'V':
            std::fputs("hdrpeek " HDRPEEK_VERSION "\n", stdout);
            command.exit_status = 0;
            return command;
        default:
            report_bad_option(argv);
            std::fputs(kUsage, stderr);
            command.exit_status = 1;
            return command;
        }
    }
    if (optind >= argc) {
        std::fputs(kUsage, stderr);
        command.exit_status = 1;
        return command;
    }
    command.images = std::span<char* const>(argv, static_cast<std::size_t>(argc))
                         .subspan(static_cast<std::size_t>(optind));
    return command;
}

} // namespace hdrpeek
