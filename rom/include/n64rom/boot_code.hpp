#pragma once

#include "n64rom/byte_order.hpp"
#include "n64rom/rom_header_info.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace n64rom {

// The boot code follows the 64-byte header and runs up to the end of the image head.
inline constexpr std::size_t kBootCodeStart = 0x40;
inline constexpr std::size_t kBootCodeWords = (kImageHeadSize - kBootCodeStart) / 4;
static_assert(kBootCodeWords == 1008);

struct CicRow {
    std::uint32_t sum;
    std::string_view chip_line;
};

inline constexpr std::array kCicChips{
    CicRow{0xFB631223, "CIC-NUS-6101\n"}, CicRow{0x57C85244, "CIC-NUS-6102\n"},
    CicRow{0x497E414B, "CIC-NUS-6103\n"}, CicRow{0x49F60E96, "CIC-NUS-6105\n"},
    CicRow{0xD5BE5580, "CIC-NUS-6106\n"},
};

// Fills `info.boot_sum` with the wrap-around sum of the boot code words in the console's
// order, read in `info.byte_order`; a missing byte enters each word as -1.
void sum_boot_code(const RomImage& image, RomHeaderInfo& info);

// The chip line whose sum equals `sum` in all 32 bits, or nothing.
std::optional<std::string_view> identify_cic(std::uint32_t sum);

} // namespace n64rom
