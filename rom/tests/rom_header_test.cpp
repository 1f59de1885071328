/*
 * Checks read_rom_header on images built in memory, so no test needs a file on disk. A
 * ConsoleImage is filled in console order, fixture::stored turns its bytes into one of the stored
 * orders and can cut them short, and the result goes to the reader as a RomImage together with a
 * file length. The expected fields are mostly literals worked out by hand, so they do not depend
 * on the reader's own arithmetic. The reader must return 0 once the four-byte mark is there,
 * however short the file, and -1 without it.
 */
#include "n64rom/rom_header.hpp"

#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace n64rom {
namespace {

using fixture::ConsoleImage;
using fixture::kN64;
using fixture::kV64;
using fixture::kZ64;
using fixture::StoredOrder;

// The twenty name letters differ, as do the four of the serial, so a byte taken from a wrong
// position shows. The serial at 0x3B shares its first byte with the manufacturer and its last with
// the country code.
ConsoleImage standard_image() {
    ConsoleImage image;
    image.put_text(0x20, "ABCDEFGHIJKLMNOPQRST");
    image.put32(0x08, 0x80001000);
    image.put32(0x10, 0x1234ABCD);
    image.put32(0x14, 0xFEDC5678);
    image.put_text(0x3B, "NQZE");
    image.put8(0x3F, 2);
    image.set_boot_sum(0x57C85244);
    return image;
}

// Uses EXPECT because the ASSERT macros return from a void function and this one returns a record.
// After a failure the caller still gets `info`.
RomHeaderInfo read(const std::vector<std::uint8_t>& file) {
    RomHeaderInfo info;
    EXPECT_EQ(read_rom_header(RomImage{file, static_cast<std::int64_t>(file.size())}, info), 0);
    return info;
}

// Drops the terminator by size rather than by searching for it, so NUL and 0xFF bytes inside a
// field stay in the comparison.
std::string_view text(const auto& field) {
    return {field.data(), field.size() - 1};
}

TEST(ReadRomHeader, FillsEveryFieldInTheConsoleOrder) {
    const RomHeaderInfo info = read(fixture::stored(standard_image().bytes(), kZ64));
    EXPECT_EQ(info.byte_order, ByteOrder::BigEndian);
    EXPECT_EQ(text(info.name), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(info.name[20], '\0');
    EXPECT_EQ(info.country_code, 0x45);
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.manufacturer, 0x4E);
    EXPECT_EQ(text(info.serial), "NQZE");
    EXPECT_EQ(info.serial[4], '\0');
    EXPECT_EQ(info.size, 4096);
    EXPECT_EQ(info.entry_point, 0x80001000u);
    EXPECT_EQ(info.crc1, 0x1234ABCDu);
    EXPECT_EQ(info.crc2, 0xFEDC5678u);
    EXPECT_EQ(info.boot_sum, 0x57C85244u);
}

TEST(ReadRomHeader, GivesTheSameRecordInEveryOrder) {
    const auto console = standard_image().bytes();
    RomHeaderInfo want = read(fixture::stored(console, kZ64));
    for (const auto& order : {kV64, kN64}) {
        SCOPED_TRACE(order.extension);
        RomHeaderInfo got = read(fixture::stored(console, order));
        EXPECT_EQ(got.byte_order, static_cast<ByteOrder>(order.code));
        // The byte order is the one field that may differ, so it is copied over before the whole
        // records are compared.
        want.byte_order = got.byte_order;
        EXPECT_EQ(got, want);
    }
}

// Each file byte holds its own position, so a field shows which file position it came from.
TEST(ReadRomHeader, ReadsEachFieldFromItsFilePosition) {
    struct Case {
        StoredOrder order;
        std::int32_t country, version, manufacturer;
        std::string_view serial, name_start;
        std::uint32_t entry_point, crc1, crc2;
    };
    // A field at console offset p comes from file position p in z64, p XOR 1 in v64 and p XOR 3 in
    // n64. The manufacturer at 59 is thus read from 59, 58 and 56. Five name characters are
    // compared, so that the fifth comes from the next group of four.
    const Case cases[] = {
        {kZ64, 62, 63, 59, "\x3B\x3C\x3D\x3E", "\x20\x21\x22\x23\x24", 0x08090A0B, 0x10111213,
         0x14151617},
        {kV64, 63, 62, 58, "\x3A\x3D\x3C\x3F", "\x21\x20\x23\x22\x25", 0x09080B0A, 0x11101312,
         0x15141716},
        {kN64, 61, 60, 56, "\x38\x3F\x3E\x3D", "\x23\x22\x21\x20\x27", 0x0B0A0908, 0x13121110,
         0x17161514},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order.extension);
        std::vector<std::uint8_t> file(64);
        for (std::size_t i = 4; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i);
        // An image cut to 4 bytes is just its mark in the wanted order. The numbering above starts
        // at 4 to leave room for it.
        const auto mark = fixture::stored(ConsoleImage{}.bytes(), c.order, 4);
        std::copy(mark.begin(), mark.end(), file.begin());

        const RomHeaderInfo info = read(file);
        EXPECT_EQ(info.country_code, c.country);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.manufacturer, c.manufacturer);
        EXPECT_EQ(text(info.serial), c.serial);
        EXPECT_EQ(text(info.name).substr(0, 5), c.name_start);
        EXPECT_EQ(info.entry_point, c.entry_point);
        EXPECT_EQ(info.crc1, c.crc1);
        EXPECT_EQ(info.crc2, c.crc2);
    }
}

TEST(ReadRomHeader, KeepsTheNameExactly) {
    struct Case {
        std::string_view name, header_bytes, want;
    };
    const Case cases[] = {
        {"twenty letters", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        {"padded", "PADDED NAME", "PADDED NAME         "},
        {"high bytes", "\x80\xFF\xC3", "\x80\xFF\xC3                 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleImage image;
        // The spaces fill the field first, so a text shorter than 20 bytes keeps them behind it,
        // and the reader must not trim them.
        image.put_text(0x20, "                    ");
        image.put_text(0x20, c.header_bytes);
        for (const auto& order : fixture::kStoredOrders) {
            SCOPED_TRACE(order.extension);
            EXPECT_EQ(text(read(fixture::stored(image.bytes(), order)).name), c.want);
        }
    }
}

TEST(ReadRomHeader, WordsTakeHighBytesAsUnsigned) {
    ConsoleImage image;
    image.put32(0x08, 0xFFFFFFFF);
    image.put32(0x10, 0x80000000);
    // If bytes were read as signed, 0xFF would enter as -1 and this word would come out as
    // 0xFFFFFFFF, while the word of four 0xFF bytes would become 0xFEFEFEFF.
    image.put32(0x14, 0x000000FF);
    for (const auto& order : fixture::kStoredOrders) {
        SCOPED_TRACE(order.extension);
        const RomHeaderInfo info = read(fixture::stored(image.bytes(), order));
        EXPECT_EQ(info.entry_point, 0xFFFFFFFFu);
        EXPECT_EQ(info.crc1, 0x80000000u);
        EXPECT_EQ(info.crc2, 0x000000FFu);
    }
}

TEST(ReadRomHeader, SizeIsTheFileLengthNotTheHead) {
    const auto file = fixture::stored(standard_image().bytes(), kN64);
    RomHeaderInfo info;
    // The data is 4 KiB but the stated length is 3 GiB, so the size must come from the length, in
    // 64 bits, and the boot sum from the data.
    ASSERT_EQ(read_rom_header(RomImage{file, 3LL << 30}, info), 0);
    EXPECT_EQ(info.size, 3LL << 30);
    EXPECT_EQ(info.boot_sum, 0x57C85244u);
}

TEST(ReadRomHeader, RejectsAFileWithoutAMarkAndWritesNothingElse) {
    const std::vector<std::uint8_t> starts[] = {
        {}, {0x80}, {0x80, 0x37}, {0x80, 0x37, 0x12}, {0x12, 0x40, 0x80, 0x37, 0, 0, 0, 0},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.size());
        RomHeaderInfo info;
        // Values other than those expected after the call, or easy to recognise, so that a write
        // to a field besides byte_order would show in the comparison with `want`.
        info.byte_order = ByteOrder::BigEndian;
        info.country_code = 0x45;
        info.size = 77;
        RomHeaderInfo want = info;
        want.byte_order = ByteOrder::NotRom;
        EXPECT_EQ(read_rom_header(RomImage{start, static_cast<std::int64_t>(start.size())}, info),
                  -1);
        EXPECT_EQ(info, want);
    }
}

// A file cut short still gives a defined value in every field, whatever the order.
TEST(ReadRomHeader, ShortFilesGiveDefinedFieldsInEveryOrder) {
    constexpr std::string_view kAllMissing = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                             "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
    // Four missing bytes, each added as -1 after a multiplication by 256.
    constexpr std::uint32_t kMissingWord = 0xFEFEFEFF;
    // The 1008 words from 0x40 to 0xFFF, each 0xFEFEFEFF or minus 0x01010101, summed modulo 2^32.
    // No case is longer than 64 bytes, so this sum holds for each row.
    constexpr std::uint32_t kMissingBoot = 0x0C0C0C10;
    struct Case {
        StoredOrder order;
        std::size_t length;
        std::string_view name;
        std::int32_t country, version, manufacturer;
        std::string_view serial;
        std::uint32_t entry_point, crc1, crc2, boot_sum;
    };
    // At 10 bytes, z64 still has 80 00 of the entry point, and two missing bytes turn 0x8000 into
    // 0x7FFFFF and then 0x7FFFFEFF. In n64 the same two file bytes are the low half, which gives
    // 0xFEFF1000. At 34 bytes the n64 file holds the third and fourth letters of the name instead
    // of the first two. At 61 bytes the last file byte is Q of the serial in z64, Z in v64 and the
    // version in n64.
    const Case cases[] = {
        {kZ64, 4, kAllMissing, -1, -1, -1, "\xFF\xFF\xFF\xFF", kMissingWord, kMissingWord,
         kMissingWord, kMissingBoot},
        {kV64, 4, kAllMissing, -1, -1, -1, "\xFF\xFF\xFF\xFF", kMissingWord, kMissingWord,
         kMissingWord, kMissingBoot},
        {kN64, 4, kAllMissing, -1, -1, -1, "\xFF\xFF\xFF\xFF", kMissingWord, kMissingWord,
         kMissingWord, kMissingBoot},
        {kZ64, 10, kAllMissing, -1, -1, -1, "\xFF\xFF\xFF\xFF", 0x7FFFFEFF, kMissingWord,
         kMissingWord, kMissingBoot},
        {kV64, 10, kAllMissing, -1, -1, -1, "\xFF\xFF\xFF\xFF", 0x7FFFFEFF, kMissingWord,
         kMissingWord, kMissingBoot},
        {kN64, 10, kAllMissing, -1, -1, -1, "\xFF\xFF\xFF\xFF", 0xFEFF1000, kMissingWord,
         kMissingWord, kMissingBoot},
        {kZ64, 34, "AB\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", -1,
         -1, -1, "\xFF\xFF\xFF\xFF", 0x80001000, 0x1234ABCD, 0xFEDC5678, kMissingBoot},
        {kV64, 34, "AB\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", -1,
         -1, -1, "\xFF\xFF\xFF\xFF", 0x80001000, 0x1234ABCD, 0xFEDC5678, kMissingBoot},
        {kN64, 34,
         "\xFF\xFF"
         "CD\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
         -1, -1, -1, "\xFF\xFF\xFF\xFF", 0x80001000, 0x1234ABCD, 0xFEDC5678, kMissingBoot},
        {kZ64, 61, "ABCDEFGHIJKLMNOPQRST", -1, -1, 0x4E, "NQ\xFF\xFF", 0x80001000, 0x1234ABCD,
         0xFEDC5678, kMissingBoot},
        {kV64, 61, "ABCDEFGHIJKLMNOPQRST", -1, -1, 0x4E, "N\xFFZ\xFF", 0x80001000, 0x1234ABCD,
         0xFEDC5678, kMissingBoot},
        {kN64, 61, "ABCDEFGHIJKLMNOPQRST", -1, 2, 0x4E, "N\xFF\xFF\xFF", 0x80001000, 0x1234ABCD,
         0xFEDC5678, kMissingBoot},
        {kZ64, 64, "ABCDEFGHIJKLMNOPQRST", 0x45, 2, 0x4E, "NQZE", 0x80001000, 0x1234ABCD,
         0xFEDC5678, kMissingBoot},
        {kN64, 64, "ABCDEFGHIJKLMNOPQRST", 0x45, 2, 0x4E, "NQZE", 0x80001000, 0x1234ABCD,
         0xFEDC5678, kMissingBoot},
    };
    const auto console = standard_image().bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order.extension) + " cut at " + std::to_string(c.length));
        const RomHeaderInfo info = read(fixture::stored(console, c.order, c.length));
        EXPECT_EQ(info.byte_order, static_cast<ByteOrder>(c.order.code));
        EXPECT_EQ(text(info.name), c.name);
        EXPECT_EQ(info.name[20], '\0');
        EXPECT_EQ(info.country_code, c.country);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.manufacturer, c.manufacturer);
        EXPECT_EQ(text(info.serial), c.serial);
        EXPECT_EQ(info.serial[4], '\0');
        EXPECT_EQ(info.size, static_cast<std::int64_t>(c.length));
        EXPECT_EQ(info.entry_point, c.entry_point);
        EXPECT_EQ(info.crc1, c.crc1);
        EXPECT_EQ(info.crc2, c.crc2);
        EXPECT_EQ(info.boot_sum, c.boot_sum);
    }
}

} // namespace
} // namespace n64rom
