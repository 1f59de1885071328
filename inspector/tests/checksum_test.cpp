#include "hdrpeek/inspection.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/rom_header.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hdrpeek {
namespace {

using namespace n64rom;

using fixture::ChecksumFixture;
using fixture::ConsoleImage;
using fixture::kChecksumFixtures;
using fixture::StoredOrder;

// Counts what check_image asks of the file after the head.
class CountingRest final : public BlockSource {
public:
    explicit CountingRest(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    std::size_t read(std::span<std::uint8_t> into) override {
        requested += into.size();
        return rest_.read(into);
    }

    std::size_t requested = 0;

private:
    MemoryBlocks rest_;
};

// Examines `file` as a run with --verify would, and counts the bytes asked for after the head.
ImageReport examine(const std::vector<std::uint8_t>& file, std::size_t* requested = nullptr) {
    ImageReport report;
    const std::span<const std::uint8_t> bytes = file;
    const auto head = bytes.first(std::min(bytes.size(), kImageHeadSize));
    examine_head({head, static_cast<std::int64_t>(file.size())}, report);
    CountingRest rest(bytes.subspan(head.size()));
    std::vector<std::uint8_t> block(kChecksumBlock);
    check_image(head, rest, std::span<std::uint8_t, kChecksumBlock>(block), report);
    if (requested != nullptr) *requested = rest.requested;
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

// The BootCode mix picks its word by the offset within the megabyte, so the blocks that the
// megabyte arrives in must not matter.
TEST(ChecksumFold, GivesTheSameWordsInBlocksOfAnySize) {
    const ChecksumFixture& fixture = kChecksumFixtures[3];
    ConsoleImage image = fixture::checksum_image(fixture, 0, 0);
    image.put32(0x1100, 0x8000000F);
    image.put32(0x2004, 0x12345678);
    const std::span<const std::uint8_t> console = image.bytes();
    const ChecksumRule* rule = checksum_rule(0x49F60E96);
    ASSERT_NE(rule, nullptr);
    const ChecksumWords whole = checksum_words(*rule, console.first<kCheckedEnd>());
    for (const std::size_t block : {4u, 12u, 0x104u, 0x10000u}) {
        SCOPED_TRACE(block);
        ChecksumFold fold(*rule, console.first<kImageHeadSize>());
        for (std::size_t at = kCheckedStart; at < kCheckedEnd; at += block) {
            fold.add(console.subspan(at, std::min(block, kCheckedEnd - at)));
        }
        EXPECT_EQ(fold.finish(), whole);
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
        {"longer", 0x57C85244, kCheckedEnd + 4, ChecksumStatus::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleImage image;
        image.set_boot_sum(c.boot_sum);
        image.put32(kCheckedEnd, 0);
        std::size_t requested = 0;
        const ImageReport report =
            examine(fixture::stored(image.bytes(), fixture::kV64, c.length), &requested);
        EXPECT_EQ(report.checksum.status, c.want);
        EXPECT_LE(requested, c.want == ChecksumStatus::UnknownCic ? 0 : kCheckedSize);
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
