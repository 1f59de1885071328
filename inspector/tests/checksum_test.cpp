#include "hdrpeek/checksum.hpp"
#include "hdrpeek/inspection.hpp"
#include "hdrpeek/rom_header.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hdrpeek {
namespace {

using fixture::ChecksumFixture;
using fixture::ConsoleImage;
using fixture::kChecksumFixtures;
using fixture::StoredOrder;

// Examines `file` as a run with --verify would, from the bytes that it read.
ImageReport examine(std::vector<std::uint8_t> file) {
    ImageReport report;
    const auto length = static_cast<std::int64_t>(file.size());
    examine_image(file, length, true, report);
    return report;
}

TEST(ChecksumWords, MatchTheWordsWorkedOutByHand) {
    for (const ChecksumFixture& fixture : kChecksumFixtures) {
        SCOPED_TRACE(fixture.name);
        const ConsoleImage image = fixture::checksum_image(fixture, 0, 0);
        RomHeaderInfo info;
        ASSERT_EQ(read_rom_header({image.bytes(), kCheckedEnd}, info), 0);
        const ChecksumRule* rule = checksum_rule(info.boot_sum);
        ASSERT_NE(rule, nullptr);
        const std::span<const std::uint8_t> console = image.bytes();
        EXPECT_EQ(checksum_words(*rule, console.first<kCheckedEnd>()),
                  (ChecksumWords{fixture.crc1, fixture.crc2}));
    }
}

TEST(VerifyChecksum, ChecksEachChipInEveryOrder) {
    for (const ChecksumFixture& fixture : kChecksumFixtures) {
        for (const StoredOrder& order : fixture::kStoredOrders) {
            SCOPED_TRACE(std::string(fixture.name) + " " + std::string(order.extension));
            const ChecksumWords want{fixture.crc1, fixture.crc2};
            const ConsoleImage good = fixture::checksum_image(fixture, fixture.crc1, fixture.crc2);
            const ImageReport ok = examine(fixture::stored(good.bytes(), order));
            EXPECT_TRUE(ok.checked);
            EXPECT_EQ(ok.checksum, (ChecksumResult{ChecksumStatus::Ok, want}));

            const ConsoleImage bad = fixture::checksum_image(fixture, fixture.crc1, ~fixture.crc2);
            EXPECT_EQ(examine(fixture::stored(bad.bytes(), order)).checksum,
                      (ChecksumResult{ChecksumStatus::Bad, want}));
        }
    }
}

TEST(VerifyChecksum, SeesEveryByteOfTheCheckedMegabyteAndNoOther) {
    struct Case {
        std::size_t offset;
        ChecksumStatus want;
    };
    constexpr Case cases[] = {
        {0x20, ChecksumStatus::Ok},      {0x1000, ChecksumStatus::Bad},
        {0x1003, ChecksumStatus::Bad},   {0x80001, ChecksumStatus::Bad},
        {0x100FFE, ChecksumStatus::Bad}, {0x100FFF, ChecksumStatus::Bad},
        {0x101000, ChecksumStatus::Ok},  {0x101003, ChecksumStatus::Ok},
    };
    const ChecksumFixture& fixture = kChecksumFixtures[1];
    for (const Case& c : cases) {
        for (const StoredOrder& order : fixture::kStoredOrders) {
            SCOPED_TRACE(std::to_string(c.offset) + " " + std::string(order.extension));
            ConsoleImage image = fixture::checksum_image(fixture, fixture.crc1, fixture.crc2);
            image.put32(kCheckedEnd, 0);
            image.put8(c.offset, 0x5A);
            EXPECT_EQ(examine(fixture::stored(image.bytes(), order)).checksum.status, c.want);
        }
    }
}

TEST(VerifyChecksum, NeedsTheWholeMegabyteOfAKnownChip) {
    struct Case {
        std::string_view name;
        std::uint32_t boot_sum;
        std::size_t length;
        ChecksumStatus want;
    };
    constexpr Case cases[] = {
        {"one byte short", 0x57C85244, kCheckedEnd - 1, ChecksumStatus::Short},
        {"boot code only", 0x57C85244, 0x1000, ChecksumStatus::Short},
        {"header only", 0x0C0C0C10, 0x40, ChecksumStatus::UnknownCic},
        {"unknown chip, short", 0x57C85245, 0x1000, ChecksumStatus::UnknownCic},
        {"unknown chip, whole", 0x57C85245, kCheckedEnd, ChecksumStatus::UnknownCic},
        {"exactly long enough", 0x57C85244, kCheckedEnd, ChecksumStatus::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleImage image;
        image.set_boot_sum(c.boot_sum);
        image.put8(kCheckedEnd - 1, 0);
        const ImageReport report = examine(fixture::stored(image.bytes(), fixture::kV64, c.length));
        EXPECT_EQ(report.checksum.status, c.want);
        if (c.want != ChecksumStatus::Bad) {
            EXPECT_EQ(report.checksum.computed, ChecksumWords{});
        }
    }
}

TEST(ToConsoleOrder, RearrangesWholeGroupsOnly) {
    const std::vector<std::uint8_t> console{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const StoredOrder& order : fixture::kStoredOrders) {
        SCOPED_TRACE(order.extension);
        std::vector<std::uint8_t> bytes = fixture::stored(console, order);
        bytes[8] = 9;
        bytes[9] = 10;
        to_console_order(static_cast<ByteOrder>(order.code), bytes);
        EXPECT_EQ(bytes, console);
    }
}

} // namespace
} // namespace hdrpeek
