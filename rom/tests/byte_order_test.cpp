/*
 * Pins how an image's stored byte order is told from its first four bytes, how an offset in
 * console order becomes a position in the file, and how bytes and words are read through that
 * mapping. The tests share no state.
 */
#include "n64rom/byte_order.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace n64rom {
namespace {

struct DetectCase {
    std::string_view name;
    std::vector<std::uint8_t> start;
    ByteOrder want;
};

TEST(DetectByteOrder, RecognisesTheThreeMarksAndNothingElse) {
    const DetectCase cases[] = {
        {"big endian", {0x80, 0x37, 0x12, 0x40, 0x00}, ByteOrder::BigEndian},
        {"doctor v64", {0x37, 0x80, 0x40, 0x12, 0x00}, ByteOrder::MiddleEndian},
        {"little endian", {0x40, 0x12, 0x37, 0x80, 0x00}, ByteOrder::LittleEndian},
        {"mark alone", {0x80, 0x37, 0x12, 0x40}, ByteOrder::BigEndian},
        {"halves exchanged", {0x12, 0x40, 0x80, 0x37}, ByteOrder::NotRom},
        {"last byte one off", {0x80, 0x37, 0x12, 0x41}, ByteOrder::NotRom},
        {"v64 last byte off", {0x37, 0x80, 0x40, 0x13}, ByteOrder::NotRom},
        {"mark one byte late", {0x00, 0x80, 0x37, 0x12, 0x40}, ByteOrder::NotRom},
        {"zeros", {0x00, 0x00, 0x00, 0x00}, ByteOrder::NotRom},
        {"empty", {}, ByteOrder::NotRom},
        {"one byte", {0x80}, ByteOrder::NotRom},
        {"two bytes", {0x80, 0x37}, ByteOrder::NotRom},
        {"three bytes", {0x80, 0x37, 0x12}, ByteOrder::NotRom},
        {"three bytes of n64", {0x40, 0x12, 0x37}, ByteOrder::NotRom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second member is 0 even in rows that hold a whole mark, so detection has to go by
        // the bytes alone.
        EXPECT_EQ(detect_byte_order(RomImage{c.start, 0}), c.want);
    }
}

// The middle column is the console offset with its lowest bit flipped, the little one with its two
// lowest flipped: 62 gives 62 ^ 1 = 63 and 62 ^ 3 = 61.
struct PositionCase {
    std::size_t console_offset;
    std::size_t big, middle, little;
};

TEST(FilePosition, MatchesTheStoredLayoutOfEachOrder) {
    // Country, version, manufacturer and the serial characters, then the first name group.
    constexpr PositionCase cases[] = {
        {62, 62, 63, 61}, {63, 63, 62, 60}, {59, 59, 58, 56}, {60, 60, 61, 63}, {61, 61, 60, 62},
        {32, 32, 33, 35}, {33, 33, 32, 34}, {34, 34, 35, 33}, {35, 35, 34, 32}, {8, 8, 9, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.console_offset);
        EXPECT_EQ(file_position(ByteOrder::BigEndian, c.console_offset), c.big);
        EXPECT_EQ(file_position(ByteOrder::MiddleEndian, c.console_offset), c.middle);
        EXPECT_EQ(file_position(ByteOrder::LittleEndian, c.console_offset), c.little);
    }
}

TEST(ConsoleWord, AMissingByteEntersAsMinusOne) {
    const std::vector<std::uint8_t> bytes{0x80, 0x37, 0x12, 0x40, 0x80};
    const RomImage image{bytes, 5};
    EXPECT_EQ(console_byte(image, ByteOrder::BigEndian, 4), 0x80);
    EXPECT_EQ(console_byte(image, ByteOrder::BigEndian, 5), -1);
    // Bytes are summed with their sign, not or-ed, so a missing one borrows from those above:
    // 0x80000000 - 0x10000 - 0x100 - 1 = 0x7FFEFEFF.
    EXPECT_EQ(console_word(image, ByteOrder::BigEndian, 4), 0x7FFEFEFFu);
    EXPECT_EQ(console_word(image, ByteOrder::BigEndian, 8), 0xFEFEFEFFu);
    // The word takes file positions 7, 6, 5 and 4 in that order, so the one present byte lands
    // lowest: 0x80 - 0x01010100 wraps to 0xFEFEFF80.
    EXPECT_EQ(console_word(image, ByteOrder::LittleEndian, 4), 0xFEFEFF80u);
}

} // namespace
} // namespace n64rom
