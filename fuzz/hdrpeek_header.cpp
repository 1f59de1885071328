// Fuzzes the header reader and the report over an image of any length in memory. For every
// input it checks that the same image stored in each of the three byte orders gives one record
// and one report, and that every report fits its fixed buffer.
#include "hdrpeek/byte_order.hpp"
#include "hdrpeek/report.hpp"
#include "hdrpeek/rom_header.hpp"
#include "hdrpeek/rom_header_info.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "hdrpeek_header: %s\n", what);
    std::abort();
}

// The report without its first line, the one line that names the byte order.
std::string report_after_format(const hdrpeek::RomHeaderInfo& info) {
    hdrpeek::ReportText text;
    hdrpeek::format_rom_report(info, text);
    const std::string_view report = text.view();
    require(report.size() < hdrpeek::ReportText::kCapacity, "the report filled its buffer");
    require(!report.empty() && report.back() == '\n', "the report ends inside a line");
    require(report.find("\nCIC Chip      : ") != std::string_view::npos,
            "the report lacks its last line");
    return std::string(report.substr(report.find('\n') + 1));
}

struct Layout {
    hdrpeek::ByteOrder order;
    std::array<std::size_t, 4> console_byte; // file byte k of a group is console byte [k]
};

constexpr std::array kLayouts{
    Layout{hdrpeek::ByteOrder::BigEndian, {0, 1, 2, 3}},
    Layout{hdrpeek::ByteOrder::MiddleEndian, {1, 0, 3, 2}},
    Layout{hdrpeek::ByteOrder::LittleEndian, {3, 2, 1, 0}},
};

std::vector<std::uint8_t> stored(const std::vector<std::uint8_t>& console, const Layout& layout) {
    std::vector<std::uint8_t> file(console.size());
    for (std::size_t group = 0; group < console.size(); group += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            file[group + k] = console[group + layout.console_byte[k]];
        }
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Any bytes at all as an image file: the reader and the report must hold up.
    const auto length = static_cast<std::int64_t>(size);
    hdrpeek::RomHeaderInfo raw;
    const int result = hdrpeek::read_rom_header({{data, size}, length}, raw);
    require(result == 0 || result == -1, "the reader gave an unknown result");
    require((result == 0) == (raw.byte_order != hdrpeek::ByteOrder::NotRom),
            "the result and the byte order disagree");
    if (result == 0) report_after_format(raw);
    if (size < 4) return 0;

    // The input as the console sees it, marked as an image and cut to whole groups so that all
    // three stored orders hold the same bytes.
    std::vector<std::uint8_t> console(data, data + (size - size % 4));
    constexpr std::array<std::uint8_t, 4> kMark{0x80, 0x37, 0x12, 0x40};
    std::memcpy(console.data(), kMark.data(), kMark.size());

    hdrpeek::RomHeaderInfo first;
    std::string first_report;
    for (const Layout& layout : kLayouts) {
        const std::vector<std::uint8_t> file = stored(console, layout);
        hdrpeek::RomHeaderInfo info;
        require(hdrpeek::read_rom_header({file, length}, info) == 0,
                "a marked image is not taken as one");
        require(info.byte_order == layout.order, "the wrong byte order was detected");
        const std::string report = report_after_format(info);
        if (layout.order == hdrpeek::ByteOrder::BigEndian) {
            first = info;
            first_report = report;
            continue;
        }
        info.byte_order = first.byte_order;
        require(info == first, "the byte orders give different records");
        require(report == first_report, "the byte orders give different reports");
    }

    // Input bytes 4 to 11 as the file length: any size, a negative one too, must format.
    if (size >= 12) {
        std::memcpy(&first.size, data + 4, sizeof first.size);
        report_after_format(first);
    }
    return 0;
}
