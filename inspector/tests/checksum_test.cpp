/*
 * Tests the checksum of the rom's data, from the bare calculation up to the verdict on a stored
 * file. The calculation is held against words worked out by hand and against a second, plain
 * implementation, which is itself held against the same words. The verdict tests run a file
 * through examine, which takes the head first and then checks the rest through a reader that
 * counts requests. They expect a status for each chip, file order and length, and no read past the
 * head when there is no checksum to check.
 */
#include "hdrpeek/inspection.hpp"
#include "n64rom/checksum.hpp"
#include "n64rom/rom_header.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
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
        // Counts the bytes asked for, not those delivered, so a request past the end of the file
        // counts in full.
        requested += into.size();
        return rest_.read(into);
    }

    std::size_t requested = 0;

private:
    MemoryBlocks rest_;
};

// Examines `file` as a run with --verify would, and counts the bytes asked for after the head.
ImageReport examine(const std::vector<std::uint8_t>& file, std::size_t* requested = nullptr,
                    std::span<const PifRow> pif_rows = kPifRows) {
    ImageReport report;
    const std::span<const std::uint8_t> bytes = file;
    // A file shorter than the head is all head, and the rest is then empty. The true file size
    // goes along with the head, as the head alone does not tell how long the file is.
    const auto head = bytes.first(std::min(bytes.size(), kImageHeadSize));
    examine_head({head, static_cast<std::int64_t>(file.size())}, report, pif_rows);
    CountingRest rest(bytes.subspan(head.size()));
    std::vector<std::uint8_t> block(kChecksumBlock);
    // Must come after examine_head, which fills the report that this call goes on with. The rest
    // starts right behind the head, so together they cover each byte once.
    check_image(head, rest, std::span<std::uint8_t, kChecksumBlock>(block), report);
    if (requested != nullptr) *requested = rest.requested;
    return report;
}

// The rule of the chip that the library names for the console image, and that chip's row of
// the tests' own chip table.
struct ChipRule {
    const ChecksumRule* rule = nullptr;
    const fixture::ChipCase* chip = nullptr;
};

// The image must be at least kImageHeadSize long. Both pointers are null when no chip is named,
// and either can be null by itself, so each caller asserts the one that it uses.
ChipRule named_chip(const ConsoleImage& image) {
    const std::span<const std::uint8_t> console = image.bytes();
    const RomImage head{console.first(kImageHeadSize), static_cast<std::int64_t>(console.size())};
    RomHeaderInfo info;
    EXPECT_EQ(read_rom_header(head, info), 0);
    const std::optional<NamedChip> chip = identify_chip(head, info);
    if (!chip) return {};
    ChipRule named{checksum_rule(chip->chip), nullptr};
    for (const fixture::ChipCase& row : fixture::kChipCases) {
        // The table holds the bare number, such as "6102", while the library's name has the prefix
        // "CIC-NUS-".
        if ("CIC-NUS-" + std::string(row.chip) == chip_name(chip->chip)) named.chip = &row;
    }
    return named;
}

TEST(ChecksumWords, MatchTheWordsWorkedOutByHand) {
    for (const ChecksumFixture& fixture : kChecksumFixtures) {
        SCOPED_TRACE(fixture.name);
        // The two zeros are the checksum words stored in the header. The words expected below can
        // therefore come only from the calculation, not from a copy of the header.
        const ConsoleImage image = fixture::checksum_image(fixture, 0, 0);
        ASSERT_EQ(image.bytes().size(), fixture.end);
        const ChipRule named = named_chip(image);
        ASSERT_NE(named.rule, nullptr);
        // The entry point is read from the image's own header at 0x08, because a rule may depend
        // on it for its range.
        EXPECT_EQ(checksum_words(*named.rule, fixture::be32_at(image.bytes(), 0x08), image.bytes()),
                  (ChecksumWords{fixture.crc1, fixture.crc2}));
    }
}

// The plain implementation earns its trust on the words worked out by hand; it then checks the
// library on data of every kind.
TEST(ChecksumWords, ThePlainImplementationGivesTheWordsWorkedOutByHand) {
    for (const ChecksumFixture& fixture : kChecksumFixtures) {
        SCOPED_TRACE(fixture.name);
        const ConsoleImage image = fixture::checksum_image(fixture, 0, 0);
        const ChipRule named = named_chip(image);
        ASSERT_NE(named.chip, nullptr);
        const fixture::PlainRule* plain = fixture::plain_rule(*named.chip);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(fixture::plain_checksum(*plain, image.bytes()),
                  std::make_pair(fixture.crc1, fixture.crc2));
    }
}

TEST(ChecksumWords, MatchThePlainImplementationForEveryChipInBothRanges) {
    for (const fixture::ChipCase& chip : fixture::kChipCases) {
        const fixture::PlainRule* plain = fixture::plain_rule(chip);
        // A chip without a plain rule has nothing to compare with and is left out. Each of the
        // others runs four times: short or long entry point, with and without the equal word.
        if (plain == nullptr) continue;
        for (const bool long_entry : {false, true}) {
            for (const bool equal_word : {false, true}) {
                SCOPED_TRACE(std::string(chip.chip) + (long_entry ? " long" : "") +
                             (equal_word ? " equal word" : ""));
                const ConsoleImage image = fixture::chip_image(chip, long_entry, 0, equal_word);
                const ChipRule named = named_chip(image);
                ASSERT_NE(named.rule, nullptr);
                const auto [crc1, crc2] = fixture::plain_checksum(*plain, image.bytes());
                // The entry point is passed by hand here and must match the one that chip_image
                // was asked to build with long_entry.
                EXPECT_EQ(checksum_words(*named.rule, long_entry ? 0x80100400 : 0x80000400,
                                         image.bytes()),
                          (ChecksumWords{crc1, crc2}));
                // The image with a word equal to t2 is one that the other reading of the
                // comparison gets wrong, so the library cannot pass on that reading.
                EXPECT_EQ(fixture::plain_checksum(*plain, image.bytes(), fixture::Equality::Sum) !=
                              std::make_pair(crc1, crc2),
                          equal_word);
            }
        }
    }
}

// The BootCode mix picks its word by the offset within the megabyte, so the blocks that the
// megabyte arrives in must not matter.
TEST(ChecksumFold, GivesTheSameWordsInBlocksOfAnySize) {
    const ChecksumFixture& fixture = kChecksumFixtures[3];
    ConsoleImage image = fixture::checksum_image(fixture, 0, 0);
    // These two words change the data, so the fixture's words by hand no longer apply; the result
    // of a single call over the whole image is the reference instead.
    image.put32(0x1100, 0x8000000F);
    image.put32(0x2004, 0x12345678);
    const std::span<const std::uint8_t> console = image.bytes();
    const ChecksumRule* rule = checksum_rule(Chip::Cic6105);
    ASSERT_NE(rule, nullptr);
    const ChecksumWords whole = checksum_words(*rule, 0, console);
    // The sizes are whole words, but 12 and 0x104 do not divide the megabyte: 0x100000 leaves 4
    // bytes over for 12 and 0x100 for 0x104. So blocks also start at uneven places, and the last
    // one is short.
    for (const std::size_t block : {4u, 12u, 0x104u, 0x10000u}) {
        SCOPED_TRACE(block);
        // The fold gets the head up front, as the blocks start only at kCheckedStart and never
        // bring the boot code.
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

            // Only the second word is wrong, in all its bits, so comparing the first word alone
            // would not be enough. The report must still give the right words along with the bad
            // status.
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
    // The cases touch both edges of the range: 0x1000 is its first byte, 0x100FFF its last and
    // 0x101000 the first one after it. The byte at 0x20 is in the header.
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
            // Puts a zero word just past the megabyte, so that the last two cases change a byte
            // there from 0 to 0x5A.
            image.put32(kCheckedEnd, 0);
            // The offset is in console order and the image is rearranged afterwards, so each file
            // order has the same console byte changed, though it may lie elsewhere in the file.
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
    // An unknown chip outranks a short file: at length 0x1000 the known sum gives Short and the
    // unknown one UnknownCic. In the header-only file the whole boot code is missing, and such a
    // file sums to 0x0C0C0C10, which names no chip. The two files that are long enough are Bad, as
    // their headers hold no matching words.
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
        // An upper limit and not an exact count, since a short file may be given up early. For an
        // unknown chip the limit is 0, which allows no request at all.
        EXPECT_LE(requested, c.want == ChecksumStatus::UnknownCic ? 0 : kCheckedSize);
        if (c.want != ChecksumStatus::Bad) {
            // Words are reported only when the whole range was summed; otherwise they stay at
            // their default.
            EXPECT_EQ(report.checksum.computed, ChecksumWords{});
        }
    }
}

// A boot code of its own checks no checksum that is known, so nothing past the head is read for
// it, in either read; the sums still read the whole image. The test enters its boot code's
// checksum as 6102's, in place of the one that the chip holds.
TEST(VerifyChecksum, ChecksNoBootCodeOfItsOwn) {
    const ChecksumFixture& good = kChecksumFixtures[1];
    const ConsoleImage image = fixture::checksum_image(good, good.crc1, good.crc2);
    const std::span<const std::uint8_t> console = image.bytes();
    // A copy, so the change below reaches only the calls that are given these rows, and the
    // default rows still serve for the contrast.
    std::array<PifRow, kPifRows.size()> rows = kPifRows;
    // Rows are found by the chip's enum value, so the table must keep the order of Chip.
    rows[static_cast<std::size_t>(Chip::Cic6102)].checksum =
        pif_checksum(console.subspan<kBootCodeStart, kBootCodeSize>(), 0x3F);
    for (const StoredOrder& order : fixture::kStoredOrders) {
        SCOPED_TRACE(order.extension);
        const std::vector<std::uint8_t> file = fixture::stored(image.bytes(), order);
        std::size_t requested = 0;
        // The image checks as 6102 when its chip is named by the sum.
        EXPECT_EQ(examine(file).checksum.status, ChecksumStatus::Ok);
        // The same file as just above, with only the rows changed: the chip is still 6102, but the
        // boot code now counts as its own and the good checksum is no longer looked at.
        const ImageReport checked = examine(file, &requested, rows);
        EXPECT_EQ(checked.chip, Chip::Cic6102);
        EXPECT_EQ(checked.boot_code, BootCode::Own);
        EXPECT_EQ(checked.checksum, (ChecksumResult{ChecksumStatus::OwnBootCode, {}}));
        EXPECT_EQ(requested, 0u);

        const auto head = std::span<const std::uint8_t>(file).first(kImageHeadSize);
        // The second way to read the rest can also work out digests. Without them nothing past the
        // head is requested; with them the rest is read, yet the checksum verdict stays the same.
        for (const bool digests : {false, true}) {
            ImageReport report;
            // Each round fills a fresh report, so a result of the round before cannot make this
            // one pass.
            examine_head({head, static_cast<std::int64_t>(file.size())}, report, rows);
            CountingRest rest(std::span<const std::uint8_t>(file).subspan(kImageHeadSize));
            ImagePass pass({.checksum = true, .digests = digests});
            read_image_rest(head, rest, pass, report);
            EXPECT_FALSE(report.read_failed);
            EXPECT_EQ(report.checksum, (ChecksumResult{ChecksumStatus::OwnBootCode, {}}));
            EXPECT_EQ(report.digested, digests);
            EXPECT_EQ(rest.requested > 0, digests);
        }
    }
}

// The 5101 checks 0x3FE000 bytes at the entry point 0x80100400, else the megabyte, and needs
// every byte of the range it checks; no other chip has the long range.
TEST(VerifyChecksum, Checks5101InBothRangesAndNeedsAllOfEach) {
    struct Case {
        std::string_view name;
        std::string_view chip;
        bool long_entry;
        std::size_t length;
        std::size_t changed; // a console byte to change, 0 for none
        ChecksumStatus want;
        // The most bytes that may be asked for after the head.
        std::size_t most_read;
    };
    constexpr std::size_t kLong = 0x3FE000;
    // The long range ends at 0x1000 + 0x3FE000 = 0x3FF000, so 0x3FEFFF is its last byte. The byte
    // at 0x200001 is past the megabyte but inside the long range, so changing it must not matter
    // at the ordinary entry point. The last case gives 6102 the long entry point and only the
    // megabyte, which must be enough.
    constexpr Case cases[] = {
        {"megabyte", "5101", false, kCheckedEnd, 0, ChecksumStatus::Ok, kCheckedSize},
        {"megabyte, longer file", "5101", false, 0x3FF000, 0, ChecksumStatus::Ok, kCheckedSize},
        {"megabyte, one byte short", "5101", false, kCheckedEnd - 1, 0, ChecksumStatus::Short,
         kCheckedSize},
        {"megabyte, a byte past it changed", "5101", false, 0x3FF000, 0x200001, ChecksumStatus::Ok,
         kCheckedSize},
        {"long range", "5101", true, 0x3FF000, 0, ChecksumStatus::Ok, kLong},
        {"long range, its last byte changed", "5101", true, 0x3FF000, 0x3FEFFF, ChecksumStatus::Bad,
         kLong},
        {"long range, one byte short", "5101", true, 0x3FF000 - 1, 0, ChecksumStatus::Short, kLong},
        {"long range, the megabyte only", "5101", true, kCheckedEnd, 0, ChecksumStatus::Short,
         kLong},
        {"6102 at that entry point", "6102", true, kCheckedEnd, 0, ChecksumStatus::Ok,
         kCheckedSize},
    };
    for (const Case& c : cases) {
        // The result of find is used without a test, so each chip named in the cases must have a
        // row in kChipCases.
        const fixture::ChipCase& chip =
            *std::ranges::find(fixture::kChipCases, c.chip, &fixture::ChipCase::chip);
        ConsoleImage image = fixture::chip_image(chip, c.long_entry, 0);
        // Flipping a bit changes the byte whatever it held, which writing a fixed value would not
        // ensure.
        if (c.changed != 0) image.put8(c.changed, image.bytes()[c.changed] ^ 0x10);
        for (const StoredOrder& order : fixture::kStoredOrders) {
            SCOPED_TRACE(std::string(c.name) + " " + std::string(order.extension));
            std::size_t requested = 0;
            const ImageReport report =
                examine(fixture::stored(image.bytes(), order, c.length), &requested);
            EXPECT_EQ(report.chip, c.chip == "5101" ? Chip::Cic5101 : Chip::Cic6102);
            EXPECT_EQ(report.checksum.status, c.want);
            EXPECT_LE(requested, c.most_read);
        }
    }
}

TEST(VerifyChecksum, ChecksNoChipWithoutAKnownChecksum) {
    for (const fixture::ChipCase& chip : fixture::kChipCases) {
        // An empty checks_as marks a chip that can be named but whose checksum is not known; the
        // chips that have one are skipped.
        if (!chip.checks_as.empty()) continue;
        SCOPED_TRACE(chip.chip);
        std::size_t requested = 0;
        // The file holds the full megabyte, so NoChecksum cannot be down to a short file.
        const ImageReport report =
            examine(fixture::stored(fixture::chip_image(chip, false, 0).bytes(), fixture::kN64,
                                    kCheckedEnd),
                    &requested);
        ASSERT_TRUE(report.chip);
        EXPECT_EQ(chip_name(*report.chip), "CIC-NUS-" + std::string(chip.chip));
        EXPECT_EQ(report.checksum, (ChecksumResult{ChecksumStatus::NoChecksum, {}}));
        // With no rule to apply, the verdict must come from the head alone.
        EXPECT_EQ(requested, 0u);
    }
}

TEST(ToConsoleOrder, RearrangesWholeGroupsOnly) {
    const std::vector<std::uint8_t> console{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const StoredOrder& order : fixture::kStoredOrders) {
        SCOPED_TRACE(order.extension);
        std::vector<std::uint8_t> bytes = fixture::stored(console, order);
        // Ten bytes are two whole groups of four and two left over. The left-over bytes are put in
        // console order by hand, so the test passes only if the call leaves them where they are.
        bytes[8] = 9;
        bytes[9] = 10;
        // The cast needs the fixture's codes to have the same values as ByteOrder.
        to_console_order(static_cast<ByteOrder>(order.code), bytes);
        EXPECT_EQ(bytes, console);
    }
}

} // namespace
} // namespace hdrpeek
