#include "hdrpeek/inspection.hpp"

#include "hdrpeek/report.hpp"
#include "hdrpeek/rom_header.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

namespace hdrpeek {

namespace {

// Indexed by ChecksumStatus; the BAD line goes on with the computed words.
constexpr std::array kChecksumTexts{
    std::string_view{"OK\n"},
    std::string_view{"BAD, computed "},
    std::string_view{"not checked, unknown CIC\n"},
    std::string_view{"not checked, image shorter than 1052672 bytes\n"},
};
static_assert(kChecksumTexts.size() == static_cast<std::size_t>(ChecksumStatus::Short) + 1);

constexpr std::string_view kChecksumLabel = "Checksum      : ";

} // namespace

void examine_head(const RomImage& head, ImageReport& report) {
    report = ImageReport{};
    if (read_rom_header(head, report.info) < 0) {
        report.status = ImageStatus::NotRom;
        return;
    }
    report.status = ImageStatus::Read;
}

std::size_t MemoryBlocks::read(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), bytes_.size());
    std::copy_n(bytes_.begin(), count, into.begin());
    bytes_ = bytes_.subspan(count);
    return count;
}

void check_image(std::span<const std::uint8_t> head, BlockSource& rest,
                 std::span<std::uint8_t, kChecksumBlock> block, ImageReport& report) {
    report.checked = true;
    report.checksum = {ChecksumStatus::UnknownCic, {}};
    const ChecksumRule* rule = checksum_rule(report.info.boot_sum);
    if (rule == nullptr) return;
    report.checksum.status = ChecksumStatus::Short;
    if (head.size() < kImageHeadSize) return;

    const ByteOrder order = report.info.byte_order;
    std::array<std::uint8_t, kImageHeadSize> console_head{};
    std::ranges::copy(head.first<kImageHeadSize>(), console_head.begin());
    to_console_order(order, console_head);
    ChecksumFold fold(*rule, console_head);
    for (std::size_t done = 0; done < kCheckedSize;) {
        const std::span<std::uint8_t> wanted =
            block.first(std::min(block.size(), kCheckedSize - done));
        if (rest.read(wanted) < wanted.size()) return;
        to_console_order(order, wanted);
        fold.add(wanted);
        done += wanted.size();
    }
    const ChecksumWords computed = fold.finish();
    const bool same = computed == ChecksumWords{report.info.crc1, report.info.crc2};
    report.checksum = {same ? ChecksumStatus::Ok : ChecksumStatus::Bad, computed};
}

bool passes(const ImageReport& report) {
    if (report.status != ImageStatus::Read) return false;
    return !report.checked || report.checksum.status != ChecksumStatus::Bad;
}

void append_text_report(std::string& out, std::string_view name, const ImageReport& report) {
    switch (report.status) {
    case ImageStatus::NotFound:
        out.append(name).append(" not found\n");
        return;
    case ImageStatus::NotRom:
        out.append(name).append(" not a N64 ROM File !\n");
        return;
    case ImageStatus::Read:
        break;
    }
    out.append("Input File = ").append(name).append("\n\n");
    ReportText text;
    format_rom_report(report.info, text);
    out.append(text.view());
    if (!report.checked) return;
    out.append(kChecksumLabel);
    out.append(kChecksumTexts[static_cast<std::size_t>(report.checksum.status)]);
    if (report.checksum.status == ChecksumStatus::Bad) {
        std::array<char, 32> words{};
        std::snprintf(words.data(), words.size(), "0x%.8" PRIX32 " 0x%.8" PRIX32 "\n",
                      report.checksum.computed.crc1, report.checksum.computed.crc2);
        out.append(words.data());
    }
}

void append_image_output(std::string& out, OutputStyle style, std::string_view name,
                         const ImageReport& report, bool first) {
    switch (style) {
    case OutputStyle::Classic:
        append_text_report(out, name, report);
        if (report.status == ImageStatus::Read) out.append("Press any key to continue\n");
        return;
    case OutputStyle::Text:
        if (!first) out.append("\n");
        append_text_report(out, name, report);
        return;
    case OutputStyle::Json:
        append_json_line(out, name, report);
        return;
    }
}

} // namespace hdrpeek
