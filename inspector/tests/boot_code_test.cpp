/*
 * Tests the sum over the boot code and the naming of a chip by that sum. Most tests build an image
 * in console order, store it in one or more of the three file orders and expect the same sum from
 * each. The rest cover the edges: where the region begins and ends, 32-bit wrap-around and files
 * cut short.
 */
#include "hdrpeek/boot_code.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace hdrpeek {
namespace {

using fixture::ConsoleImage;
using fixture::kN64;
using fixture::kV64;
using fixture::kZ64;
using fixture::StoredOrder;

// Pairs the order that the summing code is told with the layout that the fixture writes; the two
// must agree, or the words come out scrambled.
struct OrderedFile {
    ByteOrder order;
    StoredOrder stored;
};
constexpr OrderedFile kOrders[] = {
    {ByteOrder::BigEndian, kZ64},
    {ByteOrder::MiddleEndian, kV64},
    {ByteOrder::LittleEndian, kN64},
};

std::uint32_t boot_sum(const std::vector<std::uint8_t>& file, ByteOrder order) {
    RomHeaderInfo info;
    info.byte_order = order;
    // Starting from a value that no test expects shows up a sum that is never stored, or one that
    // is added to what was there.
    info.boot_sum = 0xDEADBEEF;
    sum_boot_code(RomImage{file, static_cast<std::int64_t>(file.size())}, info);
    return info.boot_sum;
}

TEST(IdentifyCic, NamesEachChipOnlyForItsExactSum) {
    struct Case {
        std::uint32_t sum;
        std::optional<std::string_view> want;
    };
    // Besides the five chips, the table tries both neighbours of 6102's sum, the same sum with its
    // top bit flipped, zero, and the sum of a file that has no boot code at all.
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
    // The last target belongs to no chip: the sum must be exact whether or not it can be named.
    for (const std::uint32_t target :
         {0xFB631223u, 0x57C85244u, 0x497E414Bu, 0x49F60E96u, 0xD5BE5580u, 0x57C85245u}) {
        SCOPED_TRACE(target);
        ConsoleImage image;
        image.set_boot_sum(target);
        for (const auto& o : kOrders) {
            SCOPED_TRACE(o.stored.extension);
            EXPECT_EQ(boot_sum(fixture::stored(image.bytes(), o.stored), o.order), target);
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
    // The region runs from 0x40 up to 0x1000, so 0xFFC is its last word and 0x3C, the header's
    // last, must not count.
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
        for (const auto& o : kOrders) {
            SCOPED_TRACE(o.stored.extension);
            EXPECT_EQ(boot_sum(fixture::stored(image.bytes(), o.stored), o.order), c.want);
        }
    }
}

TEST(SumBootCode, StopsAtTheEndOfTheBootRegion) {
    ConsoleImage image;
    auto file = fixture::stored(image.bytes(), kZ64);
    // The bytes added by resize are 0xAB, so reading on into them would make the sum nonzero.
    file.resize(0x2000, 0xAB);
    EXPECT_EQ(boot_sum(file, ByteOrder::BigEndian), 0u);
}

TEST(SumBootCode, WrapsAroundModulo32Bits) {
    ConsoleImage image;
    // The region has 0xFC0 / 4 = 1008 words. Each adds -1, and -1008 in 32 bits is 0xFFFFFC10.
    for (std::size_t offset = 0x40; offset < 0x1000; offset += 4) image.put32(offset, 0xFFFFFFFF);
    EXPECT_EQ(boot_sum(fixture::stored(image.bytes(), kZ64), ByteOrder::BigEndian), 0xFFFFFC10u);

    ConsoleImage two;
    two.put32(0x40, 0xFFFFFFFF);
    two.put32(0x80, 0x00000002);
    EXPECT_EQ(boot_sum(fixture::stored(two.bytes(), kN64), ByteOrder::LittleEndian), 1u);
}

// 0xFEFEFEFF is a word of four missing bytes; 1008 of them wrap around to 0x0C0C0C10.
TEST(SumBootCode, CountsMinusOneForEachMissingByte) {
    struct Case {
        OrderedFile file;
        std::size_t length;
        std::uint32_t want;
    };
    constexpr std::uint32_t kNoBoot = 0x0C0C0C10;
    // Takes one missing word out of the sum, so that a case can add the value of a first word that
    // is partly there.
    constexpr std::uint32_t kFirstWordMissing = kNoBoot - 0xFEFEFEFF;
    // At length 0x41 only one byte of the first word, 0x80000000, is left, and the order decides
    // which. Big-endian keeps the top byte: 0x80000000 - 0x010101 = 0x7FFEFEFF. Middle-endian
    // keeps the second byte, a zero: -0x01000000 - 0x0101 = 0xFEFFFEFF. Little-endian keeps the
    // lowest, also zero: -0x01010100 = 0xFEFEFF00.
    const Case cases[] = {
        {kOrders[0], 4, kNoBoot},
        {kOrders[1], 4, kNoBoot},
        {kOrders[2], 4, kNoBoot},
        {kOrders[0], 0x21, kNoBoot},
        {kOrders[1], 0x40, kNoBoot},
        {kOrders[2], 0x40, kNoBoot},
        {kOrders[0], 0x41, kFirstWordMissing + 0x7FFEFEFF},
        {kOrders[1], 0x41, kFirstWordMissing + 0xFEFFFEFF},
        {kOrders[1], 0x42, kFirstWordMissing + 0x7FFFFEFF},
        {kOrders[2], 0x41, kFirstWordMissing + 0xFEFEFF00},
        {kOrders[2], 0x44, kFirstWordMissing + 0x80000000},
        {kOrders[0], 0x1000, 0x80000000},
        {kOrders[1], 0x1000, 0x80000000},
        {kOrders[2], 0x1000, 0x80000000},
    };
    ConsoleImage image;
    image.put32(0x40, 0x80000000);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file.stored.extension) + " cut at " + std::to_string(c.length));
        EXPECT_EQ(boot_sum(fixture::stored(image.bytes(), c.file.stored, c.length), c.file.order),
                  c.want);
    }
}

} // namespace
} // namespace hdrpeek
