/*
 * Tests order conversion, checksum computing and the stream that carries both, on images built in
 * memory. Each test builds an image in the console's order, stores it in one of the file orders,
 * runs it from a MemorySource through the code under test, and compares the result with one worked
 * out separately. The helpers convert a whole file at once, read its header and name its chip, so
 * that a result can be read back like any other image.
 */
#include "romfix/convert.hpp"
#include "romfix/image_stream.hpp"

#include "n64rom/boot_code.hpp"
#include "n64rom/image_source.hpp"
#include "n64rom/rom_header.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using n64rom::ByteOrder;
using n64rom::fixture::ConsoleImage;
using n64rom::fixture::kStoredOrders;
using n64rom::fixture::StoredOrder;
using Bytes = std::vector<std::uint8_t>;

// The cast holds only while the fixture's codes equal the values of ByteOrder.
ByteOrder order_of(const StoredOrder& stored) {
    return static_cast<ByteOrder>(stored.code);
}

// Keeps what it is given; fails, as a full disk does, once it would hold more than `limit`.
class VectorSink final : public romfix::ImageSink {
public:
    explicit VectorSink(std::size_t limit = SIZE_MAX) : limit_(limit) {}

    bool write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        // A write that would pass the limit is refused whole: with a limit of 10 and 8 bytes held,
        // a write of 3 fails and the 8 stay.
        if (bytes_.size() + bytes.size() > limit_) {
            reason = "No space left on device";
            return false;
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }

    const Bytes& bytes() const { return bytes_; }

private:
    std::size_t limit_;
    Bytes bytes_;
};

// The console's view of a file, worked out byte by byte: whole groups by the order's layout,
// and after them a .v64's whole pair swapped and any other byte as it stands.
Bytes console_view(const Bytes& file, const StoredOrder& order) {
    Bytes console(file.size());
    // A length of 4099 gives 4096 here and leaves three bytes for the tail.
    const std::size_t whole = file.size() - file.size() % 4;
    for (std::size_t i = 0; i < whole; ++i) {
        const std::size_t group = i - i % 4;
        for (std::size_t k = 0; k < 4; ++k) {
            // layout[k] is the console's place, within the group, of the byte stored at k. Where
            // layout[0] is 1, the console's byte 9 is the stored byte 8: its group starts at 8,
            // and 9 % 4 is 1.
            if (order.layout[k] == i % 4) console[i] = file[group + k];
        }
    }
    for (std::size_t i = whole; i < file.size(); ++i) console[i] = file[i];
    // Of a tail of three bytes the first two are swapped and the third stays. A tail of one byte
    // has no pair and stays too.
    if (order.extension == "v64" && file.size() - whole >= 2) {
        std::swap(console[whole], console[whole + 1]);
    }
    return console;
}

// An image whose every byte differs from its neighbours, so that a misplaced one shows.
Bytes varied_console(std::size_t length) {
    ConsoleImage image;
    image.put_text(0x20, "EVERY ORDER         ");
    image.set_boot_sum(0x57C85244);
    // The loop goes four bytes past the length, so that a group cut short by the length still has
    // its pattern in full.
    for (std::size_t offset = 0x1000; offset < length + 4; ++offset) {
        // Neighbours differ by 7 or 8 modulo 256. The multiple of 7 alone would repeat every 256
        // bytes and hide a shift by that much; the quotient grows by 1 or 2 over the same distance
        // and breaks the repeat. Offset 4096 gives 0 + 16, which is 16, and offset 4097 gives 23.
        image.put8(offset, static_cast<std::uint8_t>(offset * 7 + offset / 251));
    }
    return image.bytes();
}

Bytes converted(const Bytes& file, ByteOrder from, ByteOrder to, std::size_t block,
                std::optional<n64rom::ChecksumWords> checksum = std::nullopt) {
    romfix::MemorySource source(file);
    VectorSink sink;
    Bytes buffer(block);
    std::string reason;
    // The length has to be exactly that of the file, because the stream reports a read error for a
    // longer or a shorter one.
    const romfix::NewImage image{from, to, checksum, static_cast<std::int64_t>(file.size())};
    // A failure here does not end the test, so the caller still gets the bytes that reached the
    // sink.
    EXPECT_EQ(romfix::stream_new_image(source, image, sink, buffer, reason),
              romfix::StreamResult::Done);
    return sink.bytes();
}

n64rom::RomHeaderInfo header_of(const Bytes& file) {
    // The head is cut to what the file has, so a file shorter than a full head is not read past
    // its end; its real length is passed beside it.
    const std::size_t head = std::min(file.size(), n64rom::kImageHeadSize);
    n64rom::RomHeaderInfo info;
    n64rom::read_rom_header({{file.data(), head}, static_cast<std::int64_t>(file.size())}, info);
    return info;
}

// The chip of the image, as romfix and hdrpeek name it.
std::optional<n64rom::NamedChip> chip_of(const Bytes& file) {
    const std::size_t head = std::min(file.size(), n64rom::kImageHeadSize);
    return n64rom::identify_chip({{file.data(), head}, static_cast<std::int64_t>(file.size())},
                                 header_of(file));
}

TEST(ConvertOrder, EveryOrderToEveryOrderKeepsTheImage) {
    // Whole groups, and each length of a last incomplete group.
    for (const std::size_t length : {4096u, 4097u, 4098u, 4099u, 8190u, 8191u}) {
        const Bytes console = varied_console(length);
        for (const StoredOrder& from : kStoredOrders) {
            const Bytes file = n64rom::fixture::stored(console, from, length);
            for (const StoredOrder& to : kStoredOrders) {
                // Blocks of four put every boundary between the header words.
                for (const std::size_t block :
                     {std::size_t{4}, std::size_t{1024}, romfix::kStreamBlock}) {
                    SCOPED_TRACE(std::to_string(length) + " bytes " + std::string(from.extension) +
                                 " to " + std::string(to.extension) + " in blocks of " +
                                 std::to_string(block));
                    const Bytes result = converted(file, order_of(from), order_of(to), block);
                    ASSERT_EQ(result.size(), file.size());
                    // Both sides go back to the console's view by the test's own layout code, so a
                    // fault in the conversion cannot cancel itself out. The round trip below could
                    // not show that alone.
                    EXPECT_EQ(console_view(result, to), console_view(file, from));
                    EXPECT_EQ(converted(result, order_of(to), order_of(from), block), file);
                    // Of the six lengths only 4096 divides by four. The others end in an
                    // incomplete group, for which the console views above are the measure.
                    if (length % 4 == 0) {
                        EXPECT_EQ(result, n64rom::fixture::stored(console, to, length));
                    }
                    // The order is the only header field that a conversion may change.
                    n64rom::RomHeaderInfo want = header_of(file);
                    want.byte_order = order_of(to);
                    EXPECT_EQ(header_of(result), want);
                }
            }
        }
    }
}

TEST(FixChecksum, EachKnownChipInEachOrderPassesTheCheck) {
    for (const auto& fixture : n64rom::fixture::kChecksumFixtures) {
        // The image starts with false checksum words, so code that merely hands back the stored
        // ones fails the comparison with the fixture's.
        const ConsoleImage wrong = n64rom::fixture::checksum_image(fixture, 0x01234567, 0x89ABCDEF);
        for (const StoredOrder& order : kStoredOrders) {
            SCOPED_TRACE(std::string(fixture.name) + " " + std::string(order.extension));
            const Bytes file = n64rom::fixture::stored(wrong.bytes(), order);
            const n64rom::RomHeaderInfo info = header_of(file);
            romfix::MemorySource source(file);
            Bytes block(n64rom::kChecksumBlock);
            n64rom::ChecksumWords words;
            ASSERT_EQ(romfix::compute_checksum(
                          source, info, chip_of(file),
                          std::span(file).first(n64rom::kImageHeadSize),
                          std::span<std::uint8_t, n64rom::kChecksumBlock>(block), words),
                      romfix::ChecksumCheck::Computed);
            EXPECT_EQ(words, (n64rom::ChecksumWords{fixture.crc1, fixture.crc2}));

            for (const StoredOrder& to : kStoredOrders) {
                // The order changes and the new checksum goes in during one stream, so the words
                // must land right in every target order, also where it equals the source order.
                const Bytes fixed = converted(file, order_of(order), order_of(to), 4096, words);
                // Read back as hdrpeek --verify reads it.
                n64rom::RomHeaderInfo read_back;
                const std::span<const std::uint8_t> head =
                    std::span(fixed).first(n64rom::kImageHeadSize);
                n64rom::read_rom_header({head, static_cast<std::int64_t>(fixed.size())}, read_back);
                // The check takes the head by itself and pulls the remainder in blocks, so these
                // must start exactly where the head ends.
                n64rom::MemoryBlocks rest{
                    std::span<const std::uint8_t>(fixed).subspan(n64rom::kImageHeadSize)};
                const std::optional<n64rom::NamedChip> chip = chip_of(fixed);
                // The chip is identified again from the new file and used on the next line, so the
                // test has to stop if there is none.
                ASSERT_TRUE(chip);
                const n64rom::ChecksumResult checked =
                    n64rom::check_checksum(read_back, chip->chip, head, rest,
                                           std::span<std::uint8_t, n64rom::kChecksumBlock>(block));
                EXPECT_EQ(checked.status, n64rom::ChecksumStatus::Ok) << to.extension;
                EXPECT_EQ(read_back.byte_order, order_of(to));
            }
        }
    }
}

TEST(FixChecksum, RefusesAnUnknownChipAndAShortImage) {
    const auto& fixture = n64rom::fixture::kChecksumFixtures[1];
    ConsoleImage image = n64rom::fixture::checksum_image(fixture, 0, 0);
    Bytes block(n64rom::kChecksumBlock);
    n64rom::ChecksumWords words;
    const auto check = [&](const Bytes& file) {
        romfix::MemorySource source(file);
        return romfix::compute_checksum(
            source, header_of(file), chip_of(file), std::span(file).first(n64rom::kImageHeadSize),
            std::span<std::uint8_t, n64rom::kChecksumBlock>(block), words);
    };
    // The fixture image has just the length that the check needs, so losing its last byte is
    // enough to make it short.
    const Bytes one_short(image.bytes().begin(), image.bytes().end() - 1);
    EXPECT_EQ(check(one_short), romfix::ChecksumCheck::Short);
    // The chip is checked first, so a short image of an unknown chip names the chip.
    image.put32(0x40, 0);
    const Bytes unknown(image.bytes().begin(), image.bytes().end() - 1);
    EXPECT_EQ(check(unknown), romfix::ChecksumCheck::UnknownChip);
}

// A boot code of its own checks no checksum that is known, whatever chip it boots with and
// however long the image is; the chip's own boot code computes as always.
TEST(FixChecksum, RefusesABootCodeOfItsOwn) {
    const auto& fixture = n64rom::fixture::kChecksumFixtures[1];
    const Bytes file = n64rom::fixture::checksum_image(fixture, 0, 0).bytes();
    Bytes block(n64rom::kChecksumBlock);
    // The chip is handed in rather than identified, so one and the same image can be tried with
    // each kind of boot code.
    for (const n64rom::BootCode boot_code :
         {n64rom::BootCode::Own, n64rom::BootCode::Sum, n64rom::BootCode::Nintendo}) {
        romfix::MemorySource source(file);
        // The start values are neither zero nor the right checksum, which lets the end of the loop
        // show that a refusal leaves the words untouched.
        n64rom::ChecksumWords words{1, 2};
        EXPECT_EQ(romfix::compute_checksum(
                      source, header_of(file), n64rom::NamedChip{n64rom::Chip::Cic6102, boot_code},
                      std::span(file).first(n64rom::kImageHeadSize),
                      std::span<std::uint8_t, n64rom::kChecksumBlock>(block), words),
                  boot_code == n64rom::BootCode::Own ? romfix::ChecksumCheck::OwnBootCode
                                                     : romfix::ChecksumCheck::Computed);
        const n64rom::ChecksumWords want = boot_code == n64rom::BootCode::Own
                                               ? n64rom::ChecksumWords{1, 2}
                                               : n64rom::ChecksumWords{fixture.crc1, fixture.crc2};
        EXPECT_EQ(words, want);
    }
}

// Each chip needs the length of the range that it checks; a chip without a known checksum is
// refused before its length counts.
TEST(FixChecksum, NeedsTheRangeOfItsChipAndAKnownChecksum) {
    struct Case {
        std::string_view chip;
        bool long_entry;
        std::size_t length;
        romfix::ChecksumCheck want;
    };
    // The lengths lie on the edge of each range. 0x101000 is 0x1000 for header and boot code plus
    // 0x100000 of checked data, and 0x3FF000 is 0x1000 plus 0x3FE000. Only 5101 with a long entry
    // needs the longer range; 7102 has a long entry too and makes do with the shorter. 5167 is far
    // too short at 0x1000 and must still give NoChecksum, not Short.
    constexpr Case cases[] = {
        {"5101", false, 0x101000, romfix::ChecksumCheck::Computed},
        {"5101", false, 0x100FFF, romfix::ChecksumCheck::Short},
        {"5101", true, 0x3FF000, romfix::ChecksumCheck::Computed},
        {"5101", true, 0x3FEFFF, romfix::ChecksumCheck::Short},
        {"7102", true, 0x101000, romfix::ChecksumCheck::Computed},
        {"8303", false, 0x101000, romfix::ChecksumCheck::NoChecksum},
        {"5167", false, 0x1000, romfix::ChecksumCheck::NoChecksum},
    };
    Bytes block(n64rom::kChecksumBlock);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.length));
        // The chip of a row has to be in kChipCases, as the result of the search is used at once.
        const auto& chip = *std::ranges::find(n64rom::fixture::kChipCases, c.chip,
                                              &n64rom::fixture::ChipCase::chip);
        const ConsoleImage image = n64rom::fixture::chip_image(chip, c.long_entry, 0);
        const Bytes file = n64rom::fixture::stored(image.bytes(), kStoredOrders[1], c.length);
        romfix::MemorySource source(file);
        n64rom::ChecksumWords words;
        EXPECT_EQ(romfix::compute_checksum(source, header_of(file), chip_of(file),
                                           std::span(file).first(n64rom::kImageHeadSize),
                                           std::span<std::uint8_t, n64rom::kChecksumBlock>(block),
                                           words),
                  c.want);
        // The rule of a chip is dereferenced below, so it is asked for only where a checksum is
        // expected. The fixture works on the image in the console's order while the code under
        // test reads the stored file, and both must reach the same words.
        if (c.want == romfix::ChecksumCheck::Computed) {
            const auto [crc1, crc2] =
                n64rom::fixture::plain_checksum(*n64rom::fixture::plain_rule(chip), image.bytes());
            EXPECT_EQ(words, (n64rom::ChecksumWords{crc1, crc2}));
        }
    }
}

TEST(StreamNewImage, AFailedWriteOrReadStopsTheStream) {
    const Bytes file = n64rom::fixture::stored(varied_console(300000), kStoredOrders[1]);
    Bytes buffer(romfix::kStreamBlock);
    std::string reason;
    romfix::NewImage image{ByteOrder::MiddleEndian, ByteOrder::BigEndian, std::nullopt,
                           static_cast<std::int64_t>(file.size())};
    {
        romfix::MemorySource source(file);
        // The limit is far below the size of the file, so the stream has to stop partway and pass
        // on the sink's own reason.
        VectorSink full(100000);
        EXPECT_EQ(romfix::stream_new_image(source, image, full, buffer, reason),
                  romfix::StreamResult::WriteError);
        EXPECT_EQ(reason, "No space left on device");
    }
    // A file that is not as long as it was when the run looked at it changed under the run.
    for (const std::int64_t length : {image.length + 1, image.length - 1}) {
        romfix::MemorySource source(file);
        VectorSink sink;
        image.length = length;
        EXPECT_EQ(romfix::stream_new_image(source, image, sink, buffer, reason),
                  romfix::StreamResult::ReadError);
    }
}

} // namespace
