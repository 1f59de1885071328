/*
 * Turns the argument vector into a CommandLine with getopt_long, then checks the rules that tie
 * options to each other. An option with a short and a long form yields the same letter for both,
 * and a long-only one yields a code from 256 up, so a single switch serves them. When getopt_long
 * refuses a word, report_bad_option prints why, and mistake adds the usage line and sets status 1.
 * Help and version also set exit_status; otherwise it stays empty and the caller goes on to the
 * run. The result holds pointers into argv, which must outlive it.
 */
#include "command_line.hpp"

#include "romfix/convert.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace romfix {

namespace {

constexpr const char* kUsage = "usage: romfix [OPTION]... IMAGE...\n";

// The first line repeats kUsage and the list mirrors kLongOptions, so a change to either belongs
// here too.
constexpr const char* kHelp =
    "usage: romfix [OPTION]... IMAGE...\n"
    "Write each Nintendo 64 ROM image anew: in another byte order, with its checksum\n"
    "fixed, or named after a DAT or a settings database. The image is only read.\n"
    "\n"
    "  -t, --to ORDER        write in ORDER: z64, v64 or n64 (default: the image's)\n"
    "  -c, --fix-checksum    store the CRC1 and CRC2 that the boot code computes\n"
    "  -n, --rename          name the new image after the DAT or the database\n"
    "      --dat FILE        the dump DAT that -n looks the new image up in first\n"
    "      --rdb FILE        the settings database that -n looks it up in next\n"
    "      --cache FILE      remember what -n --dat's reads of images found in FILE\n"
    "                        instead of the user's cache\n"
    "      --no-cache        neither read nor write a cache: read every byte again\n"
    "  -o, --output-dir DIR  write into DIR (made if need be); a folder's images keep\n"
    "                        their paths\n"
    "  -z, --zip             write each new image as a TorrentZip of it alone\n"
    "  -i, --in-place        the new image takes the place of the image, or of the\n"
    "                        zip or gzip file that holds only it\n"
    "      --force           replace a file that has the new image's name and differs\n"
    "      --dry-run         check everything and print what would be done\n"
    "  -h, --help            print this help and exit\n"
    "  -V, --version         print the version and exit\n"
    "\n"
    "An IMAGE that is a folder stands for every image under it, and a zip or gzip\n"
    "file for the images inside it, each written as a loose image (or with -z a\n"
    "zip) beside the archive or under -o DIR. A destination that holds the new\n"
    "image already is left alone: IMAGE -> NEWPATH (already there). Each new file is\n"
    "written beside its destination and renamed into place once it is whole.\n"
    "Exit status: 0 when every IMAGE was written or left alone, else 1.\n";

// "+" ends the options at the first operand; ":" tells a missing value from an unknown option.
constexpr const char* kShortOptions = "+:t:cno:zihV";

// Starting at 256 keeps these codes clear of every option letter and of the ':' and '?' that
// getopt_long returns for errors.
enum LongOnly : int { kDat = 256, kRdb, kForce, kDryRun, kCache, kNoCache };

// With a null flag column, getopt_long returns the last column. The row of nulls ends the table
// both for getopt_long and for match_long_option, so it must stay last; the 15 counts it with the
// 14 options.
constexpr std::array<option, 15> kLongOptions{{
    {"to", required_argument, nullptr, 't'},
    {"fix-checksum", no_argument, nullptr, 'c'},
    {"rename", no_argument, nullptr, 'n'},
    {"dat", required_argument, nullptr, kDat},
    {"rdb", required_argument, nullptr, kRdb},
    {"cache", required_argument, nullptr, kCache},
    {"no-cache", no_argument, nullptr, kNoCache},
    {"output-dir", required_argument, nullptr, 'o'},
    {"zip", no_argument, nullptr, 'z'},
    {"in-place", no_argument, nullptr, 'i'},
    {"force", no_argument, nullptr, kForce},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

struct LongMatches {
    // How many names begin with the typed text, or 1 for an exact name.
    int count = 0;
    const option* only = nullptr; // the one that `typed` names, exactly or as the one prefix
};

// Follows getopt_long's rule that a long option may be cut short while it stays unique: "no" finds
// only no-cache, while "d" begins both dat and dry-run and gives a count of 2 with no option.
LongMatches match_long_option(std::string_view typed) {
    LongMatches matches;
    for (const option& candidate : kLongOptions) {
        if (candidate.name == nullptr) break;
        const std::string_view name = candidate.name;
        if (name == typed) return {1, &candidate};
        if (name.starts_with(typed)) {
            ++matches.count;
            matches.only = &candidate;
        }
    }
    // With several matches the loop leaves the last one here, which must not pass for the option
    // meant.
    if (matches.count != 1) matches.only = nullptr;
    return matches;
}

// Words the option that getopt_long refused: a short one by its letter, a long one (which
// getopt_long has already stepped over) as typed.
void report_bad_option(char* const* argv, bool missing_value) {
    const char* typed = argv[optind - 1];
    const bool is_long = typed[0] == '-' && typed[1] == '-';
    if (!is_long) {
        if (missing_value) {
            std::fprintf(stderr, "romfix: option '-%c' needs a value\n", optopt);
        } else {
            std::fprintf(stderr, "romfix: unknown option '-%c'\n", optopt);
        }
        return;
    }
    std::string_view name = std::string_view(typed).substr(2);
    const bool has_value = name.find('=') != std::string_view::npos;
    // Without a '=' find gives npos, and substr then keeps the whole name; "zip=x" becomes "zip",
    // which the table can match.
    name = name.substr(0, name.find('='));
    const LongMatches matches = match_long_option(name);
    // Some getopt_long take a value given to an option without one for a missing value.
    if (has_value && matches.only != nullptr && matches.only->has_arg == no_argument) {
        std::fprintf(stderr, "romfix: option '%s' takes no value\n", typed);
    } else if (missing_value) {
        std::fprintf(stderr, "romfix: option '%s' needs a value\n", typed);
    } else if (matches.count > 1) {
        std::fprintf(stderr, "romfix: option '%s' is ambiguous\n", typed);
    } else {
        std::fprintf(stderr, "romfix: unknown option '%s'\n", typed);
    }
}

// Callers print the particular message first. The options read so far are returned too, but the
// exit status ends the run before they count.
CommandLine mistake(CommandLine command) {
    std::fputs(kUsage, stderr);
    command.exit_status = 1;
    return command;
}

} // namespace

// getopt_long keeps its place in the global optind, which is not reset here, so this is to be
// called once in a process.
CommandLine parse_command_line(int argc, char** argv) {
    CommandLine command;
    Options& options = command.options;
    // Silences getopt_long's own messages, since report_bad_option words them.
    opterr = 0;
    int option_char = 0;
    while ((option_char = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr)) !=
           -1) {
        switch (option_char) {
        case 't': {
            // The match is exact, so "Z64" is refused. optarg is not null here, because the option
            // requires a value.
            const auto* row =
                std::ranges::find(kOrderNames, std::string_view(optarg), &OrderName::name);
            if (row == kOrderNames.end()) {
                std::fprintf(stderr, "romfix: unknown order '%s' (z64, v64 or n64)\n", optarg);
                return mistake(command);
            }
            options.to = row->order;
            break;
        }
        case 'c':
            options.fix_checksum = true;
            break;
        case 'n':
            options.rename = true;
            break;
        case kDat:
            // Only the pointer into argv is kept, here and for the other options that take a path.
            options.dat = optarg;
            break;
        case kRdb:
            options.rdb = optarg;
            break;
        // Of the two, the last given counts.
        case kCache:
            // Each of the two cases resets the other's field, so a file and no_cache are never
            // both set: --no-cache --cache F ends with F in use.
            options.cache = optarg;
            options.no_cache = false;
            break;
        case kNoCache:
            options.cache = nullptr;
            options.no_cache = true;
            break;
        case 'o':
            options.output_dir = optarg;
            break;
        case 'z':
            options.zip = true;
            break;
        case 'i':
            options.in_place = true;
            break;
        case kForce:
            options.force = true;
            break;
        case kDryRun:
            options.dry_run = true;
            break;
        // Help and version return at once: what follows them is not parsed, and the checks after
        // the loop are skipped. A bad option before them is still reported first.
        case 'h':
            std::fputs(kHelp, stdout);
            command.exit_status = 0;
            return command;
        case 'V':
            // ROMFIX_VERSION must be a string literal, as it is joined to its neighbours at
            // compile time.
            std::fputs("romfix " ROMFIX_VERSION "\n", stdout);
            command.exit_status = 0;
            return command;
        default:
            // ':' stands for a missing value; '?' covers the other refusals, which
            // report_bad_option tells apart itself.
            report_bad_option(argv, option_char == ':');
            return mistake(command);
        }
    }
    // Checked only after the loop, because --dat or --rdb may come before or after -n.
    if (options.rename && options.dat == nullptr && options.rdb == nullptr) {
        std::fputs("romfix: -n needs --dat or --rdb\n", stderr);
        return mistake(command);
    }
    if (!options.rename && (options.dat != nullptr || options.rdb != nullptr)) {
        std::fputs("romfix: --dat and --rdb name images only with -n\n", stderr);
        return mistake(command);
    }
    // With no image named, the usage line is the whole message.
    if (optind >= argc) return mistake(command);
    // Since parsing stops at the first operand, everything from optind on is an image, even a word
    // that starts with '-'. For "romfix -t z64 a b" argc is 5 and optind 3, which leaves a and b.
    command.images = std::span<char* const>(argv, static_cast<std::size_t>(argc))
                         .subspan(static_cast<std::size_t>(optind));
    return command;
}

} // namespace romfix
