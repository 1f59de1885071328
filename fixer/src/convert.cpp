/*
 * Rearranges image bytes in place and stores checksum words in them, one block at a time.
 * convert_order reduces the two orders to one Shuffle, runs it over the whole groups of four and,
 * in the last block only, leaves the rest to convert_tail. put_checksum expects a block that is
 * already in the order it is given, so it runs after the conversion, with the target order. No
 * state is kept between blocks.
 */
#include "romfix/convert.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace romfix {

namespace {

// Each way between two orders is one rearrangement of every group of four bytes.
enum class Shuffle { None, SwapPairs, Reverse, SwapHalves };

// Where z64 holds A B C D, v64 holds B A D C and n64 holds D C B A, so v64 to n64 swaps the
// halves. Each shuffle undoes itself, so the direction does not matter.
Shuffle shuffle_between(ByteOrder from, ByteOrder to) {
    if (from == to) return Shuffle::None;
    if (from == ByteOrder::LittleEndian || to == ByteOrder::LittleEndian) {
        return from == ByteOrder::BigEndian || to == ByteOrder::BigEndian ? Shuffle::Reverse
                                                                          : Shuffle::SwapHalves;
    }
    return Shuffle::SwapPairs;
}

// The loop works on whole words through memcpy, which compilers turn into wide vector moves.
template <Shuffle kShuffle>
void shuffle_groups(std::span<std::uint8_t> bytes) {
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        // The host's byte order does not matter: each shuffle is symmetric and moves the same
        // bytes from whichever end the word is loaded.
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + i, 4);
        if constexpr (kShuffle == Shuffle::SwapPairs) {
            word = (word & 0x00FF00FFu) << 8 | (word & 0xFF00FF00u) >> 8;
        } else if constexpr (kShuffle == Shuffle::Reverse) {
            word = (word & 0x000000FFu) << 24 | (word & 0x0000FF00u) << 8 |
                   (word & 0x00FF0000u) >> 8 | (word & 0xFF000000u) >> 24;
        } else {
            word = std::rotl(word, 16);
        }
        std::memcpy(bytes.data() + i, &word, 4);
    }
}

// The tail after the last whole group: a .v64 stores whole pairs swapped even there, and any
// other order leaves its incomplete group as it stands.
void convert_tail(ByteOrder from, ByteOrder to, std::span<std::uint8_t> tail) {
    // A single byte has no partner. Of three bytes, the first two form a pair and the third stays.
    if (tail.size() < 2) return;
    const bool from_swapped = from == ByteOrder::MiddleEndian;
    const bool to_swapped = to == ByteOrder::MiddleEndian;
    if (from_swapped != to_swapped) std::swap(tail[0], tail[1]);
}

} // namespace

// An order outside the table gives an empty view.
std::string_view order_name(ByteOrder order) {
    const auto* row = std::ranges::find(kOrderNames, order, &OrderName::order);
    return row == kOrderNames.end() ? std::string_view{} : row->name;
}

void convert_order(ByteOrder from, ByteOrder to, std::span<std::uint8_t> bytes, bool last) {
    // In a block that is not the last, bytes past this point stay unconverted, so its size must be
    // a multiple of four.
    const std::size_t whole = bytes.size() - bytes.size() % 4;
    switch (shuffle_between(from, to)) {
    case Shuffle::None:
        return;
    case Shuffle::SwapPairs:
        shuffle_groups<Shuffle::SwapPairs>(bytes.first(whole));
        break;
    case Shuffle::Reverse:
        shuffle_groups<Shuffle::Reverse>(bytes.first(whole));
        break;
    case Shuffle::SwapHalves:
        shuffle_groups<Shuffle::SwapHalves>(bytes.first(whole));
        break;
    }
    if (last) convert_tail(from, to, bytes.subspan(whole));
}

void put_checksum(ByteOrder order, std::uint64_t offset, std::span<std::uint8_t> bytes,
                  const n64rom::ChecksumWords& words) {
    constexpr std::size_t kCrc1Offset = 0x10;
    const std::array<std::uint32_t, 2> values{words.crc1, words.crc2};
    for (std::size_t k = 0; k < 8; ++k) {
        const std::uint64_t position = n64rom::file_position(order, kCrc1Offset + k);
        // A block may hold none or only some of the eight bytes. Testing against offset first
        // keeps the unsigned subtraction from wrapping.
        if (position < offset || position - offset >= bytes.size()) continue;
        const std::uint32_t word = values[k / 4];
        // The high byte comes first: k = 5 takes the second byte of CRC2, shifted down by 16.
        bytes[position - offset] = static_cast<std::uint8_t>(word >> (24 - 8 * (k % 4)));
    }
}

} // namespace romfix
