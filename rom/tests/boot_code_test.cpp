#include "n64rom/boot_code.hpp"
#include "n64rom/rom_header.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace n64rom {
namespace {

using fixture::ConsoleImage;
using fixture::kN64;
using fixture::kV64;
using fixture::kZ64;
using fixture::StoredOrder;

// The boot sum of the console image stored in `order` and cut to `length` bytes.
std::uint32_t boot_sum(const ConsoleImage& image, const StoredOrder& order,
                       std::size_t length = fixture::kHeadSize) {
    const auto file = fixture::stored(image.bytes(), order, length);
    RomHeaderInfo info;
    info.byte_order = static_cast<ByteOrder>(order.code);
    info.boot_sum = 0xDEADBEEF;
    sum_boot_code(RomImage{file, static_cast<std::int64_t>(file.size())}, info);
    return info.boot_sum;
}

TEST(IdentifyCic, NamesEachChipOnlyForItsExactSum) {
    struct Case {
        std::uint32_t sum;
        std::optional<std::string_view> want;
    };
    const Case cases[] = {
        {0xFB631223, "CIC-NUS-6101\n"}, {0x57C85244, "CIC-NUS-6102\n"},
        {0x497E414B, "CIC-NUS-6103\n"}, {0x49F60E96, "CIC-NUS-6105\n"},
        {0xD5BE5580, "CIC-NUS-6106\n"}, {0x57C85245, std::nullopt},
        {0x57C85243, std::nullopt},     {0xD7C85244, std::nullopt},
        {0x00000000, std::nullopt},     {0x0C0C0C10, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        EXPECT_EQ(identify_cic(c.sum), c.want);
    }
}

TEST(SumBootCode, GivesEveryChipSumInEveryOrder) {
    for (const std::uint32_t target :
         {0xFB631223u, 0x57C85244u, 0x497E414Bu, 0x49F60E96u, 0xD5BE5580u, 0x57C85245u}) {
        SCOPED_TRACE(target);
        ConsoleImage image;
        image.set_boot_sum(target);
        for (const auto& order : fixture::kStoredOrders) {
            SCOPED_TRACE(order.extension);
            EXPECT_EQ(boot_sum(image, order), target);
        }
    }
}

TEST(SumBootCode, AddsConsoleWordsOfTheBootRegionOnly) {
    struct Case {
        std::string_view name;
        std::size_t offset;
        std::uint32_t word;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"all zero", 0x40, 0, 0},
        {"high byte first", 0x40, 0xFF000000, 0xFF000000},
        {"low byte", 0x44, 0x000000FF, 0x000000FF},
        {"last word", 0xFFC, 0x12345678, 0x12345678},
        {"header word left out", 0x3C, 0x12345678, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleImage image;
        image.put32(c.offset, c.word);
        for (const auto& order : fixture::kStoredOrders) {
            SCOPED_TRACE(order.extension);
            EXPECT_EQ(boot_sum(image, order), c.want);
        }
    }
}

TEST(SumBootCode, StopsAtTheEndOfTheBootRegion) {
    auto file = fixture::stored(ConsoleImage{}.bytes(), kZ64);
    file.resize(0x2000, 0xAB);
    RomHeaderInfo info;
    info.byte_order = ByteOrder::BigEndian;
    sum_boot_code(RomImage{file, 0x2000}, info);
    EXPECT_EQ(info.boot_sum, 0u);
}

TEST(SumBootCode, WrapsAroundModulo32Bits) {
    ConsoleImage image;
    for (std::size_t offset = 0x40; offset < 0x1000; offset += 4) image.put32(offset, 0xFFFFFFFF);
    EXPECT_EQ(boot_sum(image, kZ64), 0xFFFFFC10u);

    ConsoleImage two;
    two.put32(0x40, 0xFFFFFFFF);
    two.put32(0x80, 0x00000002);
    EXPECT_EQ(boot_sum(two, kN64), 1u);
}

// 0xFEFEFEFF is a word of four missing bytes; 1008 of them wrap around to 0x0C0C0C10.
TEST(SumBootCode, CountsMinusOneForEachMissingByte) {
    struct Case {
        StoredOrder order;
        std::size_t length;
        std::uint32_t want;
    };
    constexpr std::uint32_t kNoBoot = 0x0C0C0C10;
    constexpr std::uint32_t kFirstWordMissing = kNoBoot - 0xFEFEFEFF;
    const Case cases[] = {
        {kZ64, 4, kNoBoot},
        {kV64, 4, kNoBoot},
        {kN64, 4, kNoBoot},
        {kZ64, 0x21, kNoBoot},
        {kV64, 0x40, kNoBoot},
        {kN64, 0x40, kNoBoot},
        {kZ64, 0x41, kFirstWordMissing + 0x7FFEFEFF},
        {kV64, 0x41, kFirstWordMissing + 0xFEFFFEFF},
        {kV64, 0x42, kFirstWordMissing + 0x7FFFFEFF},
        {kN64, 0x41, kFirstWordMissing + 0xFEFEFF00},
        {kN64, 0x44, kFirstWordMissing + 0x80000000},
        {kZ64, 0x1000, 0x80000000},
        {kV64, 0x1000, 0x80000000},
        {kN64, 0x1000, 0x80000000},
    };
    ConsoleImage image;
    image.put32(0x40, 0x80000000);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order.extension) + " cut at " + std::to_string(c.length));
        EXPECT_EQ(boot_sum(image, c.order, c.length), c.want);
    }
}

RomHeaderInfo header_of(const std::vector<std::uint8_t>& file) {
    RomHeaderInfo info;
    const std::span<const std::uint8_t> bytes = file;
    read_rom_header({bytes.first(std::min(bytes.size(), kImageHeadSize)),
                     static_cast<std::int64_t>(file.size())},
                    info);
    return info;
}

// The library's CRC-32 (zlib's) of the boot code as it stands in `file`.
std::optional<std::uint32_t> library_crc(const std::vector<std::uint8_t>& file,
                                         const StoredOrder& order) {
    const std::span<const std::uint8_t> bytes = file;
    return boot_code_crc({bytes.first(std::min(bytes.size(), kImageHeadSize)),
                          static_cast<std::int64_t>(file.size())},
                         static_cast<ByteOrder>(order.code));
}

// Four bytes anywhere in the boot code can be solved for any CRC-32, and the library computes
// the same CRC as the plain one of the tests, in every order.
TEST(BootCodeCrc, ComesOutAsSolvedForInEveryOrder) {
    for (const std::uint32_t crc : {0x00000000u, 0xFFFFFFFFu, 0x009E9EA3u, 0x587BD543u}) {
        for (const std::size_t offset :
             {std::size_t{0x40}, std::size_t{0x802}, std::size_t{0xFFC}}) {
            SCOPED_TRACE(std::to_string(crc) + " at " + std::to_string(offset));
            ConsoleImage image;
            image.fill_boot_code();
            image.solve_boot_crc(crc, offset);
            EXPECT_EQ(image.boot_crc(), crc);
            for (const auto& order : fixture::kStoredOrders) {
                SCOPED_TRACE(order.extension);
                EXPECT_EQ(library_crc(fixture::stored(image.bytes(), order), order), crc);
            }
        }
    }
}

TEST(BootCodeCrc, NeedsTheWholeBootCode) {
    ConsoleImage image;
    image.set_boot_crc(0x6170A4A1);
    image.put32(0x1000, 0x12345678);
    for (const auto& order : fixture::kStoredOrders) {
        SCOPED_TRACE(order.extension);
        for (const std::size_t length : {std::size_t{4}, std::size_t{0x40}, std::size_t{0xFFF}}) {
            EXPECT_EQ(library_crc(fixture::stored(image.bytes(), order, length), order),
                      std::nullopt);
        }
        // What follows the boot code is no part of it.
        EXPECT_EQ(library_crc(fixture::stored(image.bytes(), order, 0x1000), order), 0x6170A4A1u);
        EXPECT_EQ(library_crc(fixture::stored(image.bytes(), order), order), 0x6170A4A1u);
    }
}

TEST(IdentifyChip, NamesEveryRowOfTheCrcTableInEveryOrder) {
    for (const auto& row : fixture::kChipCases) {
        ConsoleImage image;
        image.set_boot_crc(row.boot_crc);
        for (const auto& order : fixture::kStoredOrders) {
            SCOPED_TRACE(std::string(row.chip) + " " + std::string(order.extension));
            const auto file = fixture::stored(image.bytes(), order);
            const std::optional<Chip> chip = identify_chip(
                RomImage{file, static_cast<std::int64_t>(file.size())}, header_of(file));
            ASSERT_TRUE(chip);
            EXPECT_EQ(chip_name(*chip), "CIC-NUS-" + std::string(row.chip));
        }
    }
}

TEST(IdentifyChip, TakesTheCrcRowFirstThenTheSumRow) {
    struct Case {
        std::string_view name;
        std::optional<std::uint32_t> crc;
        std::uint32_t sum;
        std::optional<Chip> want;
    };
    const Case cases[] = {
        {"crc row over another sum row", 0x009E9EA3, 0x57C85244, Chip::Cic7102},
        {"crc row, no sum row", 0x0C965795, 0x12345678, Chip::Cic8303},
        {"no crc row, a sum row", 0x12345678, 0xFB631223, Chip::Cic6101},
        {"no crc, a sum row", std::nullopt, 0x49F60E96, Chip::Cic6105},
        {"no crc, no sum row", std::nullopt, 0x57C85245, std::nullopt},
        {"no row at all", 0x12345678, 0x12345678, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(identify_chip(c.crc, c.sum), c.want);
    }
}

// A boot code that matches no CRC-32 row is named by its sum, as is one cut short, whatever its
// CRC-32 would have been.
TEST(IdentifyChip, FallsToTheSumTableForAnUnknownOrACutBootCode) {
    ConsoleImage by_sum;
    by_sum.set_boot_sum(0x497E414B);
    ConsoleImage cut;
    cut.set_boot_crc(0x009E9EA3);
    for (const auto& order : fixture::kStoredOrders) {
        SCOPED_TRACE(order.extension);
        const auto whole = fixture::stored(by_sum.bytes(), order);
        ASSERT_TRUE(library_crc(whole, order));
        EXPECT_EQ(identify_chip(*library_crc(whole, order), 0), std::nullopt);
        EXPECT_EQ(identify_chip(RomImage{whole, 0x1000}, header_of(whole)), Chip::Cic6103);

        const auto cut_file = fixture::stored(cut.bytes(), order, 0xFFF);
        const RomHeaderInfo info = header_of(cut_file);
        EXPECT_EQ(identify_chip(RomImage{cut_file, 0xFFF}, info),
                  identify_chip(std::nullopt, info.boot_sum));
        EXPECT_EQ(identify_chip(RomImage{cut_file, 0xFFF}, info), std::nullopt);
    }
}

} // namespace
} // namespace n64rom
