#pragma once

#include "n64rom/byte_order.hpp"
#include "n64rom/rom_header_info.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// The checksum that the PIF computes over the boot code with the seed that the chip holds, and
// compares with the checksum that the chip holds, before it lets the console run the code: 48
// bits of the 1008 words in console order.
inline constexpr std::uint32_t kPifMagic = 0x6C078965;
std::uint64_t pif_checksum(std::span<const std::uint8_t, kBootCodeSize> console, std::uint8_t seed);

// Every known chip by the seed and the checksum that it holds, which a boot code of its own (not
// Nintendo's, so in no CRC-32 row) must give to boot with it. The PAL chips take the row of the
// chip whose code they boot with, as above.
struct PifRow {
    Chip chip;
    std::uint8_t seed;
    std::uint64_t checksum;
};

inline constexpr std::array kPifRows{
    PifRow{Chip::Cic6101, 0x3F, 0x45CC73EE317A}, PifRow{Chip::Cic6102, 0x3F, 0xA536C0F1D859},
    PifRow{Chip::Cic6103, 0x78, 0x586FD4709867}, PifRow{Chip::Cic6105, 0x91, 0x8618A45BC2D3},
    PifRow{Chip::Cic6106, 0x85, 0x2BBAD4E6EB74}, PifRow{Chip::Cic7102, 0x3F, 0x44160EC5D9AF},
    PifRow{Chip::Cic5101, 0xAC, 0x93E983A8F152}, PifRow{Chip::Cic5167, 0xDD, 0x083C6C77E0B1},
    PifRow{Chip::Cic8301, 0xDD, 0x6C216495C8B9}, PifRow{Chip::Cic8302, 0xDD, 0xE27F43BA93AC},
    PifRow{Chip::Cic8303, 0xDD, 0x32B294E2AB90}, PifRow{Chip::Cic8401, 0xDD, 0x6EE8D9E84970},
    PifRow{Chip::Cic8501, 0xDE, 0x05BA2EF0A5F1},
};

constexpr bool pif_rows_in_order() {
    for (std::size_t i = 0; i < kPifRows.size(); ++i) {
        if (static_cast<std::size_t>(kPifRows[i].chip) != i) return false;
    }
    return kPifRows.size() == kChips.size();
}
static_assert(pif_rows_in_order());

// How a run with an option named an image's chip: by the CRC-32 of Nintendo's own boot code, by
// the PIF's checksum of a boot code of its own, or by the sum of the boot code words alone.
enum class BootCode : std::uint8_t { Nintendo, Own, Sum };

struct NamedChip {
    Chip chip;
    BootCode boot_code;

    friend bool operator==(const NamedChip&, const NamedChip&) = default;
};

// Fills `info.boot_sum` with the wrap-around sum of the boot code words in the console's
// order, read in `info.byte_order`; a missing byte enters each word as -1.
void sum_boot_code(const RomImage& image, RomHeaderInfo& info);

// The chip line whose sum equals `sum` in all 32 bits, or nothing.
std::optional<std::string_view> identify_cic(std::uint32_t sum);

// The boot code in the console's order, read in `order`; false when the file ends before the
// end of the boot code.
bool console_boot_code(const RomImage& image, ByteOrder order,
                       std::span<std::uint8_t, kBootCodeSize> console);

// The CRC-32 of the boot code in the console's order, read in `order`; nothing when the file
// ends before the end of the boot code.
std::optional<std::uint32_t> boot_code_crc(const RomImage& image, ByteOrder order);

// The chip of a boot code, `console` when the file holds all of it, whose words sum to `sum`:
// the chip of its CRC-32 row; else the chip of the row of `pif_rows` whose seed and checksum it
// gives, each seed's checksum computed once; else the chip of the sum table's row; else nothing.
// Tests enter the checksums of boot codes of their own in `pif_rows`.
std::optional<NamedChip>
identify_chip(std::optional<std::span<const std::uint8_t, kBootCodeSize>> console,
              std::uint32_t sum, std::span<const PifRow> pif_rows = kPifRows);

// The chip of the image whose header `info` was read from `image`, as every run with an option
// names it and checks its checksum.
std::optional<NamedChip> identify_chip(const RomImage& image, const RomHeaderInfo& info,
                                       std::span<const PifRow> pif_rows = kPifRows);

} // namespace n64rom
