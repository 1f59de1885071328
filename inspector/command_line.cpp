/*
 * Turns argv into one CommandLine, which either holds the images to examine or, once exit_status
 * is set, tells the caller that the run is already over. parse_command_line first parts a classic
 * run from a run with options, then lets getopt_long walk the options, and checks combinations
 * only after the last of them is known. Mistakes print their own message, then pass through
 * report_usage_error, and parsing stops at the first one. getopt_long keeps its state in the
 * globals optind, optarg, optopt and opterr, which the helpers read, so report_bad_option must run
 * straight after the call that refused an option.
 */
#include "command_line.hpp"

#include <getopt.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <tuple>

namespace hdrpeek {

namespace {

constexpr const char* kUsage = "usage: hdrpeek [OPTION]... IMAGE...\n";

constexpr const char* kHelp =
    "usage: hdrpeek [OPTION]... IMAGE...\n"
    "Print the header report of each Nintendo 64 ROM image.\n"
    "\n"
    "  -c, --verify    check the header's CRC1 and CRC2 against the image\n"
    "  -H, --hash      print the CRC-32, MD5 and SHA-1 of the image in console order\n"
    "      --rdb FILE  print what the settings database FILE says of each image\n"
    "      --dat FILE  print the game of the dump DAT FILE that each image is\n"
    "      --missing   after the images, print the games of the DAT that none is\n"
    "      --fixdat FILE\n"
    "                  write the games that --missing prints to FILE, as a DAT\n"
    "      --summary   print the counts of images and games on standard error, last\n"
    "      --cache FILE\n"
    "                  remember what full reads of images found in FILE instead of\n"
    "                  the user's cache\n"
    "      --no-cache  neither read nor write a cache: read every byte of every image\n"
    "  -j, --json      print one JSON object a line per image\n"
    "      --csv       print one CSV record per image, after the column names\n"
    "  -l, --list      print one aligned line per image, once all are examined\n"
    "  -h, --help      print this help and exit\n"
    "  -V, --version   print the version and exit\n"
    "\n"
    "With an option, every IMAGE is examined and nothing waits for a key; an IMAGE\n"
    "that is a folder stands for every image under it, and a zip or gzip file for\n"
    "the images inside it (named ARCHIVE#MEMBER). Without one, the first IMAGE\n"
    "alone is reported after a banner, and a key ends the run.\n"
    "With standard error on a terminal and standard output not, a progress line\n"
    "shows on standard error while the run works.\n"
    "Exit status: 0 when every IMAGE is an image that could be read, no checked\n"
    "checksum is BAD and, with --dat, every image is a good dump of the DAT;\n"
    "else 1.\n";

// The leading "+" ends the options at the first operand, as the classic run needs, and the
// ":" tells a missing value from an unknown option.
constexpr const char* kShortOptions = "+:cjlHhV";
// The letters of kShortOptions without its leading signs. A letter added to one must be added to
// the other, or report_bad_option would take a long option's value for an unknown letter.
constexpr const char* kShortLetters = "cjlHhV";

// The values of the long options that have no letter.
enum LongOnly : int { kDatabase = 256, kDat, kCsv, kMissing, kFixdat, kSummary, kCache, kNoCache };

// Fourteen options and the row of nulls that getopt_long needs to find the end; a new option needs
// a larger size here. The last field is what the switch in parse_command_line receives, so
// "--verify" and "-c" share one case.
constexpr std::array<option, 15> kLongOptions{{
    {"verify", no_argument, nullptr, 'c'},
    {"hash", no_argument, nullptr, 'H'},
    {"rdb", required_argument, nullptr, kDatabase},
    {"dat", required_argument, nullptr, kDat},
    {"missing", no_argument, nullptr, kMissing},
    {"fixdat", required_argument, nullptr, kFixdat},
    {"summary", no_argument, nullptr, kSummary},
    {"cache", required_argument, nullptr, kCache},
    {"no-cache", no_argument, nullptr, kNoCache},
    {"json", no_argument, nullptr, 'j'},
    {"csv", no_argument, nullptr, kCsv},
    {"list", no_argument, nullptr, 'l'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

// "-" alone names a file, so only a longer argument that starts with "-" is an option.
bool is_option(const char* argument) {
    // An empty argument fails the first test, so its second byte is not read, and it counts as an
    // operand. "--" counts as an option: "hdrpeek -- a b" is a run with options that examines
    // both.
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
        // The closing row has no name, and a string_view must not be made from a null pointer.
        if (candidate.name == nullptr) break;
        const std::string_view name = candidate.name;
        // An exact name is also its own prefix, so it is counted here too. "ver" gives 2 (verify,
        // version), "js" gives 1.
        if (name.starts_with(typed)) ++matches.count;
        if (name == typed) matches.exact = true;
    }
    return matches;
}

// Reports the option that getopt_long refused: a short one by its letter, a long one (which
// getopt_long has already stepped over) as typed.
void report_bad_option(char* const* argv) {
    // For a refused long option, optopt can hold that option's own value: 'c' for "--verify=x", or
    // 256 and up for one without a letter. Only a character below 128 that is no known letter is
    // therefore reported as a short option. It is printed from optopt because in a cluster such as
    // "-xc" optind may not have moved past the argument yet.
    if (optopt > 0 && optopt < 128 && std::strchr(kShortLetters, optopt) == nullptr) {
        std::fprintf(stderr, "hdrpeek: unknown option '-%c'\n", optopt);
        return;
    }
    const char* typed = argv[optind - 1];
    // Drops the leading "--", so the argument must be at least two characters long here.
    std::string_view name = std::string_view(typed).substr(2);
    const bool has_value = name.find('=') != std::string_view::npos;
    // Without a "=" find gives npos, and substr then keeps the whole name.
    name = name.substr(0, name.find('='));
    const LongMatches matches = match_long_option(name);
    // getopt_long accepts unique abbreviations, so "--js=1" resolves to json and is refused for
    // its value, while "--ver=1" fits two names and falls to the ambiguous case. "--bogus=1" fits
    // none and is unknown.
    if (has_value && (matches.exact || matches.count == 1)) {
        std::fprintf(stderr, "hdrpeek: option '%s' takes no value\n", typed);
    } else if (matches.count > 1) {
        std::fprintf(stderr, "hdrpeek: option '%s' is ambiguous\n", typed);
    } else {
        std::fprintf(stderr, "hdrpeek: unknown option '%s'\n", typed);
    }
}

// The usage line after a mistake, which ends the run with status 1.
void report_usage_error(CommandLine& command) {
    std::fputs(kUsage, stderr);
    // Only records the status; each caller returns right after, with images still empty.
    command.exit_status = 1;
}

} // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine command;
    if (argc < 2 || !is_option(argv[1])) {
        // A view into argv, not a copy, so argv must outlive the CommandLine. With no argument the
        // view is empty and exit_status stays unset, so the caller has to look at images too.
        command.images = std::span<char* const>(argv, static_cast<std::size_t>(argc))
                             .subspan(1, argc < 2 ? 0 : 1);
        return command;
    }

    // Any option, even one that chooses no format, moves the run off the Classic default; the
    // format options replace Text once parsing is done.
    command.style = OutputStyle::Text;
    bool json = false;
    bool csv = false;
    bool list = false;
    // Silences getopt_long's own messages, since this code prints its own.
    opterr = 0;
    int option_char = 0;
    while ((option_char = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr)) !=
           -1) {
        switch (option_char) {
        case 'c':
            command.verify = true;
            break;
        case 'H':
            command.hash = true;
            break;
        case kDatabase:
            // optarg points into argv as well, so the text is not owned here.
            command.database = optarg;
            break;
        case kDat:
            command.dat = optarg;
            break;
        case kMissing:
            command.missing = true;
            break;
        case kFixdat:
            command.fixdat = optarg;
            break;
        case kSummary:
            command.summary = true;
            break;
        // Of the two, the last given counts.
        case kCache:
            command.cache = optarg;
            command.no_cache = false;
            break;
        case kNoCache:
            command.cache = nullptr;
            command.no_cache = true;
            break;
        case 'j':
            json = true;
            break;
        case kCsv:
            csv = true;
            break;
        case 'l':
            list = true;
            break;
        case 'h':
            // Help and version act as soon as they are met: "-h --bogus" ends with 0, "--bogus -h"
            // with 1. The checks after the loop are not reached, so "--json --csv -h" also gives
            // help.
            std::fputs(kHelp, stdout);
            command.exit_status = 0;
            return command;
        case 'V':
            std::fputs("hdrpeek " HDRPEEK_VERSION "\n", stdout);
            command.exit_status = 0;
            return command;
        case ':':
            // Some getopt_long give ':' for a value given to an option that takes none, too.
            if (std::strchr(argv[optind - 1], '=') != nullptr) {
                report_bad_option(argv);
            } else {
                std::fprintf(stderr, "hdrpeek: option '%s' needs a file\n", argv[optind - 1]);
            }
            report_usage_error(command);
            return command;
        default:
            report_bad_option(argv);
            report_usage_error(command);
            return command;
        }
    }
    // Each of the three is the whole of standard output.
    for (const auto& [given, other, names] : {std::tuple{json, csv, "'--json' and '--csv'"},
                                              std::tuple{list, json, "'--list' and '--json'"},
                                              std::tuple{list, csv, "'--list' and '--csv'"}}) {
        // The first clashing pair ends the run, so with all three given only '--json' and '--csv'
        // are named.
        if (given && other) {
            std::fprintf(stderr, "hdrpeek: options %s exclude each other\n", names);
            report_usage_error(command);
            return command;
        }
    }
    // A CSV file holds one kind of record, and the missing games are another.
    if (command.missing && csv) {
        std::fputs("hdrpeek: options '--missing' and '--csv' exclude each other\n", stderr);
        report_usage_error(command);
        return command;
    }
    for (const auto& [given, name] : {std::pair{command.missing, "--missing"},
                                      std::pair{command.fixdat != nullptr, "--fixdat"}}) {
        // Tested after the loop so that --dat may stand before or after the options that need it.
        if (given && command.dat == nullptr) {
            std::fprintf(stderr, "hdrpeek: option '%s' needs --dat\n", name);
            report_usage_error(command);
            return command;
        }
    }
    if (json) command.style = OutputStyle::Json;
    if (csv) command.style = OutputStyle::Csv;
    if (list) command.style = OutputStyle::List;
    // optind is now the index of the first operand; at argc there is none, and the usage line
    // alone is printed.
    if (optind >= argc) {
        report_usage_error(command);
        return command;
    }
    // For "hdrpeek -j a b" optind is 2 of 4, which leaves a and b. In "hdrpeek -j a -c" the "-c"
    // comes after an operand and is taken as an image name.
    command.images = std::span<char* const>(argv, static_cast<std::size_t>(argc))
                         .subspan(static_cast<std::size_t>(optind));
    return command;
}

} // namespace hdrpeek
