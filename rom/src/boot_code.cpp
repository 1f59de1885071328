#include "n64rom/boot_code.hpp"

#include <zlib.h>

#include <algorithm>

namespace n64rom {

void sum_boot_code(const RomImage& image, RomHeaderInfo& info) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kBootCodeWords; ++i) {
        sum += console_word(image, info.byte_order, kBootCodeStart + 4 * i);
    }
    info.boot_sum = sum;
}

std::optional<std::string_view> identify_cic(std::uint32_t sum) {
    const auto* row = std::ranges::find(kCicChips, sum, &CicRow::sum);
    if (row == kCicChips.end()) return std::nullopt;
    return row->chip_line;
}

// zlib's crc32 is the usual CRC-32 in one stateless call, where libgcrypt's would need a handle
// opened and closed for each image.
std::optional<std::uint32_t> boot_code_crc(const RomImage& image, ByteOrder order) {
    if (image.head.size() < kImageHeadSize) return std::nullopt;
    std::array<std::uint8_t, kBootCodeSize> console{};
    for (std::size_t i = 0; i < console.size(); ++i) {
        console[i] = image.head[file_position(order, kBootCodeStart + i)];
    }
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), console.data(), static_cast<uInt>(console.size())));
}

std::optional<Chip> identify_chip(std::optional<std::uint32_t> crc, std::uint32_t sum) {
    if (crc) {
        const auto* row = std::ranges::find(kBootCodeCrcs, *crc, &BootCodeCrcRow::crc);
        if (row != kBootCodeCrcs.end()) return row->chip;
    }
    const auto* row = std::ranges::find(kCicChips, sum, &CicRow::sum);
    if (row == kCicChips.end()) return std::nullopt;
    return row->chip;
}

std::optional<Chip> identify_chip(const RomImage& image, const RomHeaderInfo& info) {
    return identify_chip(boot_code_crc(image, info.byte_order), info.boot_sum);
}

} // namespace n64rom
