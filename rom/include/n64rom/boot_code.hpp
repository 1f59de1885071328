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
inline constexpr std::size_t kBootCodeSize = kImageHeadSize - kBootCodeStart;
static_assert(kBootCodeWords == 1008);
static_assert(kBootCodeSize == 0xFC0);

// The boot chips whose boot code is known. The PAL chips 7101, 7103, 7105 and 7106 boot with
// the code of 6102, 6103, 6105 and 6106, so an image cannot tell them apart and takes those.
enum class Chip : std::uint8_t {
    Cic6101,
    Cic6102,
    Cic6103,
    Cic6105,
    Cic6106,
    Cic7102,
    Cic5101,
    Cic5167,
    Cic8301,
    Cic8302,
    Cic8303,
    Cic8401,
    Cic8501,
};

struct ChipRow {
    Chip chip;
    std::string_view name;
};

// Indexed by Chip.
inline constexpr std::array kChips{
    ChipRow{Chip::Cic6101, "CIC-NUS-6101"}, ChipRow{Chip::Cic6102, "CIC-NUS-6102"},
    ChipRow{Chip::Cic6103, "CIC-NUS-6103"}, ChipRow{Chip::Cic6105, "CIC-NUS-6105"},
    ChipRow{Chip::Cic6106, "CIC-NUS-6106"}, ChipRow{Chip::Cic7102, "CIC-NUS-7102"},
    ChipRow{Chip::Cic5101, "CIC-NUS-5101"}, ChipRow{Chip::Cic5167, "CIC-NUS-5167"},
    ChipRow{Chip::Cic8301, "CIC-NUS-8301"}, ChipRow{Chip::Cic8302, "CIC-NUS-8302"},
    ChipRow{Chip::Cic8303, "CIC-NUS-8303"}, ChipRow{Chip::Cic8401, "CIC-NUS-8401"},
    ChipRow{Chip::Cic8501, "CIC-NUS-8501"},
};

constexpr bool chips_in_order() {
    for (std::size_t i = 0; i < kChips.size(); ++i) {
        if (static_cast<std::size_t>(kChips[i].chip) != i) return false;
    }
    return true;
}
static_assert(chips_in_order());

constexpr std::string_view chip_name(Chip chip) {
    return kChips[static_cast<std::size_t>(chip)].name;
}

// The classic report's table: five chips by the sum of their boot code words, each with the
// line that the report prints for it.
struct CicRow {
    std::uint32_t sum;
    std::string_view chip_line;
    Chip chip;
};

inline constexpr std::array kCicChips{
    CicRow{0xFB631223, "CIC-NUS-6101\n", Chip::Cic6101},
    CicRow{0x57C85244, "CIC-NUS-6102\n", Chip::Cic6102},
    CicRow{0x497E414B, "CIC-NUS-6103\n", Chip::Cic6103},
    CicRow{0x49F60E96, "CIC-NUS-6105\n", Chip::Cic6105},
    CicRow{0xD5BE5580, "CIC-NUS-6106\n", Chip::Cic6106},
};

constexpr bool lines_name_their_chips() {
    for (const CicRow& row : kCicChips) {
        const std::string_view name = chip_name(row.chip);
        if (row.chip_line.substr(0, name.size()) != name ||
            row.chip_line.size() != name.size() + 1 || row.chip_line.back() != '\n') {
            return false;
        }
    }
    return true;
}
static_assert(lines_name_their_chips());

// Every known chip by the CRC-32 of its boot code, the 0xFC0 bytes at console offsets 0x40 to
// 0xFFF in the console's order, which tells apart chips that the five sums do not know.
struct BootCodeCrcRow {
    std::uint32_t crc;
    Chip chip;
};

inline constexpr std::array kBootCodeCrcs{
    BootCodeCrcRow{0x6170A4A1, Chip::Cic6101}, BootCodeCrcRow{0x009E9EA3, Chip::Cic7102},
    BootCodeCrcRow{0x90BB6CB5, Chip::Cic6102}, BootCodeCrcRow{0x0B050EE0, Chip::Cic6103},
    BootCodeCrcRow{0x98BC2C86, Chip::Cic6105}, BootCodeCrcRow{0xACC8580A, Chip::Cic6106},
    BootCodeCrcRow{0x587BD543, Chip::Cic5101}, BootCodeCrcRow{0x0E018159, Chip::Cic5167},
    BootCodeCrcRow{0xBC605D0A, Chip::Cic8301}, BootCodeCrcRow{0x502C4466, Chip::Cic8302},
    BootCodeCrcRow{0x0C965795, Chip::Cic8303}, BootCodeCrcRow{0x10C68B18, Chip::Cic8401},
    BootCodeCrcRow{0x8FEBA21E, Chip::Cic8501},
};
static_assert(kBootCodeCrcs.size() == kChips.size());

// Fills `info.boot_sum` with the wrap-around sum of the boot code words in the console's
// order, read in `info.byte_order`; a missing byte enters each word as -1.
void sum_boot_code(const RomImage& image, RomHeaderInfo& info);

// The chip line whose sum equals `sum` in all 32 bits, or nothing.
std::optional<std::string_view> identify_cic(std::uint32_t sum);

// The CRC-32 of the boot code in the console's order, read in `order`; nothing when the file
// ends before the end of the boot code.
std::optional<std::uint32_t> boot_code_crc(const RomImage& image, ByteOrder order);

// The chip of the boot code whose CRC-32 is `crc`, when it is known and in the table; else the
// chip of the sum table's row for `sum`; else nothing.
std::optional<Chip> identify_chip(std::optional<std::uint32_t> crc, std::uint32_t sum);

// The chip of the image whose header `info` was read from `image`, as every run with an option
// names it and checks its checksum.
std::optional<Chip> identify_chip(const RomImage& image, const RomHeaderInfo& info);

} // namespace n64rom
