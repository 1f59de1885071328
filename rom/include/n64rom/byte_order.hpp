#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace n64rom {

// How an image file stores each 4-byte group of the console's big-endian view.
enum class ByteOrder : std::int32_t {
    NotRom = -1,
    BigEndian = 0,
    MiddleEndian = 1,
    LittleEndian = 2,
};

inline constexpr std::size_t kByteOrderCount = 3;

// The boot code ends here, so no reader ever needs a byte at or past this offset.
inline constexpr std::size_t kImageHeadSize = 0x1000;

// The first bytes of an image file and the full length of that file.
//
// A byte at or past the end of `head` counts as missing: the file ended before it.
struct RomImage {
    std::span<const std::uint8_t> head;
    std::int64_t length = 0;
};

struct OrderMark {
    std::array<std::uint8_t, 4> mark;
    ByteOrder order;
};

// The console's mark 80 37 12 40 as each order stores it at the start of the file.
inline constexpr std::array kOrderMarks{
    OrderMark{{0x37, 0x80, 0x40, 0x12}, ByteOrder::MiddleEndian},
    OrderMark{{0x80, 0x37, 0x12, 0x40}, ByteOrder::BigEndian},
    OrderMark{{0x40, 0x12, 0x37, 0x80}, ByteOrder::LittleEndian},
};
static_assert(kOrderMarks.size() == kByteOrderCount);

// XOR of a console offset that gives its file position: each order swaps bytes within an
// aligned group of four, and these masks name the swap.
inline constexpr std::array kPositionMasks{std::size_t{0}, std::size_t{1}, std::size_t{3}};
static_assert(kPositionMasks.size() == kByteOrderCount);

// Gives the order whose mark begins the image, or NotRom for any other start (including a
// file shorter than four bytes).
ByteOrder detect_byte_order(const RomImage& image);

// File position of the byte at `console_offset` in the console's order; `order` is one of
// the three real orders.
constexpr std::size_t file_position(ByteOrder order, std::size_t console_offset) {
    return console_offset ^ kPositionMasks[static_cast<std::size_t>(order)];
}

// The byte at `console_offset` as 0..255, or -1 when the file ends before it.
int console_byte(const RomImage& image, ByteOrder order, std::size_t console_offset);

// The big-endian word at `console_offset`, formed by multiply-add so that a missing byte
// enters as -1.
std::uint32_t console_word(const RomImage& image, ByteOrder order, std::size_t console_offset);

} // namespace n64rom
