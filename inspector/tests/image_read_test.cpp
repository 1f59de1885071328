#include "hdrpeek/inspection.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hdrpeek {
namespace {

using namespace n64rom;

using fixture::StoredOrder;

// A console image of `length` bytes that no block size divides: a pattern that differs from
// group to group, after the order mark.
std::vector<std::uint8_t> console_pattern(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Adding i / 256 shifts each run of 256 bytes by one against the run before: byte 44 is
        // 5764 mod 256 = 132, and byte 300 is 39301 mod 256 = 133. A block put in the wrong place
        // therefore changes the sums.
        bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 256);
    }
    // Writes four bytes whatever the size, so `length` must be at least 4.
    std::copy_n(std::begin({0x80, 0x37, 0x12, 0x40}), 4, bytes.begin());
    return bytes;
}

// The file that `order` stores: whole groups rearranged, in MiddleEndian a last pair swapped
// too, and the bytes of a last incomplete unit as they stand.
std::vector<std::uint8_t> stored_with_tail(const std::vector<std::uint8_t>& console,
                                           const StoredOrder& order) {
    // fixture::stored rearranges whole groups only and leaves the bytes after them zero, so the
    // tail has to be copied in afterwards.
    std::vector<std::uint8_t> file = fixture::stored(console, order);
    const std::size_t tail = console.size() - console.size() % 4;
    std::copy(console.begin() + static_cast<std::ptrdiff_t>(tail), console.end(),
              file.begin() + static_cast<std::ptrdiff_t>(tail));
    // With 131075 bytes the tail starts at 131072 and holds three: the first two are swapped and
    // the third stands. With one byte over there is no pair to swap.
    if (order.extension == "v64" && console.size() - tail >= 2) {
        std::swap(file[tail], file[tail + 1]);
    }
    return file;
}

// Gives the bytes of a file up to `cut`, then nothing, failing there when `fails`.
class CutSource final : public BlockSource {
public:
    // `first` must not be asked for more than the span holds, so the cut is limited to its size;
    // SIZE_MAX thus means no cut.
    CutSource(std::span<const std::uint8_t> bytes, std::size_t cut, bool fails)
        : memory_(bytes.first(std::min(cut, bytes.size()))), fails_(fails) {}

    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t count = memory_.read(into);
        // Only a short read marks the end. A read that stops exactly at the cut comes back full,
        // and the failure shows at the next one, so `failed` has to be asked after a short read.
        if (count < into.size()) ended_ = true;
        return count;
    }
    bool failed() const override { return fails_ && ended_; }

private:
    MemoryBlocks memory_;
    bool fails_;
    bool ended_ = false;
};

// Reads `file` as a script run does, the rest from `cut` bytes of what follows the head.
ImageReport read(const std::vector<std::uint8_t>& file, const ImageWants& wants,
                 std::int64_t length, std::size_t cut = SIZE_MAX, bool fails = false) {
    // `length` is what the file is said to hold, apart from what `file` really holds, and -1 means
    // that it is not known. `cut` counts from the end of the head. A file shorter than the head
    // leaves an empty rest.
    const std::span<const std::uint8_t> bytes = file;
    const auto head = bytes.first(std::min(bytes.size(), kImageHeadSize));
    ImageReport report;
    // The head must be examined first: the rest is read into the same report, and the sums cover
    // the head's bytes too, which is why `head` is passed again below.
    examine_head({head, length}, report);
    EXPECT_EQ(report.status, ImageStatus::Read);
    CutSource rest(bytes.subspan(head.size()), cut, fails);
    ImagePass pass(wants);
    read_image_rest(head, rest, pass, report);
    return report;
}

TEST(ImageDigests, AreThoseOfTheConsoleBytesInEveryOrder) {
    struct Case {
        std::size_t length;
        std::string_view crc32, md5, sha1;
    };
    // Worked out with zlib and hashlib over the console bytes.
    constexpr Case cases[] = {
        {131073, "d8d5895f", "d43cacd2fd9572aaa1d0710cceb43a82",
         "2fbe9f5de7dcaf2d1554e9de28d80aaba210c0fc"},
        {131074, "5dbfa4fb", "3452cb2984ddd86ab9333e265a57ae9d",
         "ae0b3e073378f3a5a14263ba7f70790c079ab4ff"},
        {131075, "1153de88", "4bfd82ba3fb5abd082a55829d059939b",
         "bf79ede2da0cdfeaf0328208e20f121af1249229"},
    };
    for (const Case& c : cases) {
        for (const StoredOrder& order : fixture::kStoredOrders) {
            SCOPED_TRACE(std::to_string(c.length) + "." + std::string(order.extension));
            const std::vector<std::uint8_t> file =
                stored_with_tail(console_pattern(c.length), order);
            // The checksum is asked for as well, though these images end long before kCheckedEnd.
            // That must neither spoil the digests nor count as a failed read, since every promised
            // byte arrived.
            const ImageReport report = read(file, {.checksum = true, .digests = true},
                                            static_cast<std::int64_t>(c.length));
            ASSERT_TRUE(report.digested);
            EXPECT_FALSE(report.read_failed);
            EXPECT_EQ(crc32_hex(report.digests.crc32), c.crc32);
            EXPECT_EQ(lower_hex(report.digests.md5), c.md5);
            EXPECT_EQ(lower_hex(report.digests.sha1), c.sha1);
        }
    }
}

TEST(ImageDigests, ComeFromTheSameReadAsTheChecksum) {
    // This fixture has nonzero words at both ends of the checked range, so a word lost at either
    // end would change the checksum.
    const auto& fixture = fixture::kChecksumFixtures[1];
    const fixture::ConsoleImage image =
        fixture::checksum_image(fixture, fixture.crc1, fixture.crc2);
    std::vector<std::uint8_t> console = image.bytes();
    // Five more bytes make one whole group and a tail of one. They lie past the checked range, so
    // they count for the digests but not for the checksum.
    console.resize(fixture::kCheckedEnd + 5, 0x5A);
    const std::vector<std::uint8_t> file = stored_with_tail(console, fixture::kN64);
    const auto length = static_cast<std::int64_t>(file.size());
    const ImageReport both = read(file, {.checksum = true, .digests = true}, length);
    const ImageReport sums = read(file, {.checksum = false, .digests = true}, length);
    const ImageReport checked = read(file, {.checksum = true, .digests = false}, length);
    // Asking for both results must give the same values as asking for each alone, and a result not
    // asked for must leave its flag unset.
    EXPECT_EQ(both.checksum.status, ChecksumStatus::Ok);
    EXPECT_EQ(both.checksum, checked.checksum);
    EXPECT_EQ(both.digests, sums.digests);
    EXPECT_FALSE(sums.checked);
    EXPECT_FALSE(checked.digested);
}

// The 5101's long range ends inside a block of the sums' read: an image that ends with it is
// whole, and one a byte shorter is short, whichever parts are asked for.
TEST(ImageRead, FoldsTheLongRangeFromTheBlocksOfTheSums) {
    const auto& chip = *std::ranges::find(fixture::kChipCases, "5101", &fixture::ChipCase::chip);
    const fixture::ConsoleImage image = fixture::chip_image(chip, true, 0);
    for (const StoredOrder& order : fixture::kStoredOrders) {
        for (const std::size_t length : {std::size_t{0x3FF000}, std::size_t{0x3FEFFF}}) {
            const std::vector<std::uint8_t> file = fixture::stored(image.bytes(), order, length);
            for (const bool digests : {false, true}) {
                SCOPED_TRACE(std::to_string(length) + "." + std::string(order.extension) +
                             (digests ? " with the sums" : ""));
                const ImageReport report = read(file, {.checksum = true, .digests = digests},
                                                static_cast<std::int64_t>(length));
                EXPECT_FALSE(report.read_failed);
                EXPECT_EQ(report.checksum.status,
                          length == 0x3FF000 ? ChecksumStatus::Ok : ChecksumStatus::Short);
                EXPECT_EQ(report.digested, digests);
            }
        }
    }
}

// A file that ends before its length, or whose read fails, is a read error and fails the run,
// where a short image that is whole is only "not checked".
TEST(ImageRead, FailsWhenTheFileEndsBeforeItsLength) {
    const auto& fixture = fixture::kChecksumFixtures[1];
    const fixture::ConsoleImage image =
        fixture::checksum_image(fixture, fixture.crc1, fixture.crc2);
    std::vector<std::uint8_t> console = image.bytes();
    // The file is 0x200000 bytes long, so that a cut can fall either inside the checked range,
    // which ends at 0x101000, or after it with promised bytes still to come.
    console.resize(0x200000, 0);
    const std::vector<std::uint8_t> file = fixture::stored(console, fixture::kV64);
    const auto length = static_cast<std::int64_t>(file.size());
    struct Case {
        std::string_view name;
        ImageWants wants;
        std::int64_t length;
        std::size_t cut;
        bool fails;
        bool read_failed;
    };
    // A missing byte counts only if a wanted result needs it: digests need all of the file, the
    // checksum only the bytes up to kCheckedEnd, and with nothing wanted the rest is not needed.
    // Without a length an early end looks like the normal end, so only the source's own failure
    // can tell. In `wants` the checksum comes first, then the digests.
    const Case cases[] = {
        {"sums, cut past the megabyte", {false, true}, length, 0x180000, false, true},
        {"sums, a failed read", {false, true}, length, 0x180000, true, true},
        {"checksum, cut in the megabyte", {true, false}, length, 0x80000, false, true},
        {"checksum, cut past the megabyte", {true, false}, length, 0x180000, false, false},
        {"nothing asked, cut after the head", {false, false}, length, 0, false, false},
        {"sums of a pipe, which has no length", {false, true}, -1, 0x180000, false, false},
        {"sums of a pipe whose read fails", {false, true}, -1, 0x180000, true, true},
        {"whole", {true, true}, length, SIZE_MAX, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageReport report = read(file, c.wants, c.length, c.cut, c.fails);
        EXPECT_EQ(report.read_failed, c.read_failed);
        EXPECT_EQ(passes(report), !c.read_failed);
        // Rows that want the checksum and do not fail have received the whole checked range, so
        // the result must be Ok even where the file was cut after it.
        if (!c.read_failed && c.wants.checksum) {
            EXPECT_EQ(report.checksum.status, ChecksumStatus::Ok);
        }
    }
    // A head shorter than the length promises: the file ended inside it.
    const std::vector<std::uint8_t> cut_head(file.begin(), file.begin() + 0x800);
    // With 0x800 bytes of a promised 0x200000 the read fails though nothing was asked for, as the
    // head itself is incomplete. The same bytes with a length of 0x800 are a whole, if short,
    // file.
    EXPECT_TRUE(read(cut_head, {}, length).read_failed);
    EXPECT_FALSE(read(cut_head, {}, 0x800).read_failed);
}

TEST(ConsoleUnits, SwapAMiddleEndianLastPairAndLeaveALastPartAsItStands) {
    struct Case {
        ByteOrder order;
        std::vector<std::uint8_t> file, want;
    };
    // Seven bytes in MiddleEndian are three pairs, all swapped, and a lone 7. In LittleEndian the
    // unit is four bytes, so 5, 6, 7 stand as they are although they contain a pair.
    const Case cases[] = {
        {ByteOrder::MiddleEndian, {2, 1, 4, 3, 6, 5, 7}, {1, 2, 3, 4, 5, 6, 7}},
        {ByteOrder::MiddleEndian, {2, 1, 4, 3, 7}, {1, 2, 3, 4, 7}},
        {ByteOrder::LittleEndian, {4, 3, 2, 1, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}},
        {ByteOrder::BigEndian, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.size());
        // The conversion works in place, so it gets a copy of the constant row.
        std::vector<std::uint8_t> bytes = c.file;
        to_console_units(c.order, bytes);
        EXPECT_EQ(bytes, c.want);
    }
}

} // namespace
} // namespace hdrpeek
