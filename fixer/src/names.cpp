/*
 * Derives file names for new images from old names, titles and archive members, and reduces paths
 * to one spelling. file_name_in_order swaps a known image extension for the new order's, while
 * title_file_name treats its input as plain text and appends the extension whatever the title ends
 * in. Both take the extension from order_name. The functions share no state and work on the text
 * they are given.
 */
#include "romfix/names.hpp"

#include "romfix/convert.hpp"

#include "n64rom/utf8.hpp"
#include "n64tools/files.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace romfix {

namespace {

// The extensions that name an image file, so that a new order's replaces them.
constexpr std::array<std::string_view, 5> kImageExtensions{"z64", "v64", "n64", "rom", "bin"};

// Names that Windows takes as a device whatever follows them after a dot; compared without
// regard to case. The digits ¹, ² and ³ count as digits there too.
constexpr std::array<std::string_view, 30> kDeviceNames{
    "CON",         "PRN",         "AUX",         "NUL",         "COM0",        "COM1",
    "COM2",        "COM3",        "COM4",        "COM5",        "COM6",        "COM7",
    "COM8",        "COM9",        "LPT0",        "LPT1",        "LPT2",        "LPT3",
    "LPT4",        "LPT5",        "LPT6",        "LPT7",        "LPT8",        "LPT9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

// Characters that a Windows file name may not hold, besides 0x00-0x1F.
constexpr std::string_view kForbidden = "<>:\"/\\|?*";

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters must
// match exactly.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return upper(x) == upper(y); });
}

} // namespace

std::string file_name_in_order(std::string_view file_name, n64rom::ByteOrder order) {
    const std::string_view extension = order_name(order);
    const std::size_t dot = file_name.rfind('.');
    std::string_view stem = file_name;
    // An unknown ending is part of the name: for z64, "game.v1" becomes "game.v1.z64" and
    // "game.V64" becomes "game.z64". A name that is only ".v64" keeps it and becomes ".v64.z64".
    if (dot != std::string_view::npos && dot > 0) {
        const std::string_view last = file_name.substr(dot + 1);
        if (std::ranges::any_of(kImageExtensions, [&](std::string_view known) {
                return equal_ignoring_case(known, last);
            })) {
            stem = file_name.substr(0, dot);
        }
    }
    std::string name(stem);
    name.append(".").append(extension);
    return name;
}

std::optional<std::string> member_file_name(std::string_view member) {
    const std::size_t separator = member.find_last_of("/\\:");
    const std::string_view last =
        separator == std::string_view::npos ? member : member.substr(separator + 1);
    // "dir/" leaves an empty part, and "." and ".." name folders, so none of them can name an
    // image.
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

std::string gzip_image_name(std::string_view file_name) {
    // A name that is just ".gz" is kept, as removing it would leave nothing.
    if (file_name.size() > 3 &&
        equal_ignoring_case(file_name.substr(file_name.size() - 3), ".gz")) {
        file_name.remove_suffix(3);
    }
    return std::string(file_name);
}

std::string zip_file_name(std::string_view image_name) {
    const std::size_t dot = image_name.rfind('.');
    // Any extension goes, not only an image's: "game.v1" becomes "game.zip", and ".z64" becomes
    // ".z64.zip".
    if (dot != std::string_view::npos && dot > 0) image_name = image_name.substr(0, dot);
    return std::string(image_name) + ".zip";
}

std::optional<std::string> title_file_name(std::string_view title, n64rom::ByteOrder order) {
    std::string name;
    // Converted first, so that the checks below see UTF-8, where no byte of a multi-byte character
    // can equal an ASCII one.
    n64rom::append_utf8_or_code_points(name, title);
    for (char& c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || kForbidden.find(c) != std::string_view::npos) c = '_';
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.empty()) return std::nullopt;
    // Without a dot find gives npos; capping it at the size makes the whole name the base and
    // keeps the later substr in range.
    const std::size_t first_dot = std::min(name.find('.'), name.size());
    const std::string_view base = std::string_view(name).substr(0, first_dot);
    const bool device = std::ranges::any_of(
        kDeviceNames, [&](std::string_view known) { return equal_ignoring_case(known, base); });
    std::string file_name(base);
    // The "_" goes before the first dot, because that is the part Windows compares: "con.air"
    // becomes "con_.air.z64" for z64.
    if (device) file_name += '_';
    file_name.append(std::string_view(name).substr(first_dot))
        .append(".")
        .append(order_name(order));
    return file_name;
}

std::size_t name_start(std::string_view path) {
    // Stays at the size when the path ends in a separator, so the name is empty, and reaches 0
    // when there is none.
    std::size_t start = path.size();
    while (start > 0 && !n64tools::is_path_separator(path[start - 1])) --start;
    return start;
}

std::string normalised_path(std::string_view path) {
    const bool absolute = !path.empty() && n64tools::is_path_separator(path.front());
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    // begin equals the size after a closing separator or for an empty path; the part is then empty
    // and is dropped.
    while (begin <= path.size()) {
        std::size_t end = begin;
        while (end < path.size() && !n64tools::is_path_separator(path[end])) ++end;
        const std::string_view part = path.substr(begin, end - begin);
        if (part == "..") {
            // A ".." removes the named part before it. With none to remove, a relative path keeps
            // it and an absolute one drops it: "a/../../b" gives "../b", and "/../b" gives "/b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    std::string text = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += '/';
        text.append(parts[i]);
    }
    // A relative path whose parts cancel out, such as "a/..", is the current folder; an absolute
    // one still has its "/".
    return text.empty() ? "." : text;
}

} // namespace romfix
