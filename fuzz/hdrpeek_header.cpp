// Fuzzes the header reader, the report, the checksum and the text and JSON printers over an
// image of any length in memory. For every input it checks that the same image stored in each of
// the three byte orders gives one record, one report and one checksum, that every report fits
// its fixed buffer, and that every JSON line, whatever the header and the file name hold, is
// valid UTF-8 that parses as one object.
#include "hdrpeek/inspection.hpp"
#include "hdrpeek/report.hpp"
#include "n64rom/byte_order.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/rom_header.hpp"
#include "n64rom/rom_header_info.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// The text and the JSON line of one image under any file name, without what differs between
// the byte orders (the name of the file and its order); the writer throws on invalid UTF-8,
// which ends the run as a crash.
std::string outputs(const hdrpeek::ImageReport& report, std::string_view name) {
    std::string text;
    hdrpeek::append_text_report(text, name, report);
    require(!text.empty() && text.back() == '\n', "the text ends inside a line");
    std::string line;
    hdrpeek::append_json_line(line, name, report);
    require(line.find('\n') == line.size() - 1, "the JSON line is not one line");
    auto parsed = nlohmann::ordered_json::parse(line);
    require(parsed.is_object() && parsed.begin().key() == "file", "the JSON line names no file");
    require(parsed.dump() + "\n" == line, "the JSON line is not in the writer's own form");
    if (report.status != hdrpeek::ImageStatus::Read) return {};
    parsed.erase("file");
    parsed.erase("format");
    const std::size_t format_line = std::string_view("Input File = \n\n").size() + name.size();
    return text.substr(text.find('\n', format_line) + 1) + parsed.dump();
}

// The bytes of `period` repeated without end, from `position` on.
class Repeated final : public hdrpeek::BlockSource {
public:
    Repeated(std::span<const std::uint8_t> period, std::size_t position)
        : period_(period), position_(position % period.size()) {}

    std::size_t read(std::span<std::uint8_t> into) override {
        for (std::size_t done = 0; done < into.size();) {
            const std::size_t count = std::min(into.size() - done, period_.size() - position_);
            std::memcpy(into.data() + done, period_.data() + position_, count);
            done += count;
            position_ = (position_ + count) % period_.size();
        }
        return into.size();
    }

private:
    std::span<const std::uint8_t> period_;
    std::size_t position_;
};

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
    const int result = n64rom::read_rom_header({{data, size}, length}, raw);
    require(result == 0 || result == -1, "the reader gave an unknown result");
    require((result == 0) == (raw.byte_order != hdrpeek::ByteOrder::NotRom),
            "the result and the byte order disagree");
    if (result == 0) report_after_format(raw);
    hdrpeek::ImageReport report;
    report.status = result == 0 ? hdrpeek::ImageStatus::Read : hdrpeek::ImageStatus::NotRom;
    report.info = raw;
    outputs(report, {reinterpret_cast<const char*>(data), size});
    if (size < 4) return 0;

    // The input as the console sees it, marked as an image and cut to whole groups so that all
    // three stored orders hold the same bytes.
    std::vector<std::uint8_t> console(data, data + (size - size % 4));
    constexpr std::array<std::uint8_t, 4> kMark{0x80, 0x37, 0x12, 0x40};
    std::memcpy(console.data(), kMark.data(), kMark.size());

    // Some inputs repeat without end, so that their checked megabyte is there and is folded.
    const bool whole = (data[size - 1] & 1) != 0;
    // The file name comes from the input too, bytes of every kind included.
    const std::string_view name(reinterpret_cast<const char*>(data),
                                std::min<std::size_t>(size, 24));

    static std::array<std::uint8_t, hdrpeek::kChecksumBlock> block;
    hdrpeek::RomHeaderInfo first;
    std::string first_report;
    hdrpeek::ChecksumResult first_checksum;
    for (const Layout& layout : kLayouts) {
        const std::vector<std::uint8_t> file = stored(console, layout);
        std::vector<std::uint8_t> head(
            file.begin(), file.begin() + static_cast<std::ptrdiff_t>(
                                             std::min(file.size(), hdrpeek::kImageHeadSize)));
        if (whole) {
            head.resize(hdrpeek::kImageHeadSize);
            Repeated(file, 0).read(head);
        }
        hdrpeek::RomHeaderInfo info;
        require(n64rom::read_rom_header({head, length}, info) == 0,
                "a marked image is not taken as one");
        require(info.byte_order == layout.order, "the wrong byte order was detected");
        const std::string report = report_after_format(info);
        hdrpeek::ImageReport examined;
        hdrpeek::examine_head({head, length}, examined);
        if (whole) {
            Repeated rest(file, head.size());
            hdrpeek::check_image(head, rest, block, examined);
        } else {
            hdrpeek::MemoryBlocks rest(std::span<const std::uint8_t>(file).subspan(head.size()));
            hdrpeek::check_image(head, rest, block, examined);
        }
        require(examined.status == hdrpeek::ImageStatus::Read && examined.info == info,
                "examining gives another record");
        require(whole || examined.checksum.status == hdrpeek::ChecksumStatus::Short ||
                    examined.checksum.status == hdrpeek::ChecksumStatus::UnknownCic ||
                    examined.checksum.status == hdrpeek::ChecksumStatus::NoChecksum ||
                    examined.checksum.status == hdrpeek::ChecksumStatus::OwnBootCode,
                "a short image was checked");
        const std::string printed = report + outputs(examined, name);
        if (layout.order == hdrpeek::ByteOrder::BigEndian) {
            first = info;
            first_report = printed;
            first_checksum = examined.checksum;
            continue;
        }
        info.byte_order = first.byte_order;
        require(info == first, "the byte orders give different records");
        require(printed == first_report, "the byte orders give different reports");
        require(examined.checksum == first_checksum, "the byte orders give different checksums");
    }

    // Input bytes 4 to 11 as the file length: any size, a negative one too, must format.
    if (size >= 12) {
        std::memcpy(&first.size, data + 4, sizeof first.size);
        report_after_format(first);
    }
    return 0;
}
