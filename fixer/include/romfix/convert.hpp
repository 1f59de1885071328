#pragma once
// Puts image bytes from one byte order into another, in blocks of any size that start on a
// group of four, so that no buffer need hold a whole image.

#include "n64rom/byte_order.hpp"
#include "n64rom/checksum.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace romfix {

using n64rom::ByteOrder;

struct OrderName {
    std::string_view name; // as -t takes it, and the extension of a file in that order
    ByteOrder order;
};

inline constexpr std::array kOrderNames{
    OrderName{"z64", ByteOrder::BigEndian},
    OrderName{"v64", ByteOrder::MiddleEndian},
    OrderName{"n64", ByteOrder::LittleEndian},
};
static_assert(kOrderNames.size() == n64rom::kByteOrderCount);

// The name of a real order ("z64", "v64" or "n64").
std::string_view order_name(ByteOrder order);

// Rearranges `bytes`, which start at a multiple of four in the image, from `from` into `to`.
// When `last` the block ends the image, and a last incomplete unit (the odd byte of a .v64, the
// one to three bytes after the last group of a .n64) stays as it stands in each order.
void convert_order(ByteOrder from, ByteOrder to, std::span<std::uint8_t> bytes, bool last);

// Writes CRC1 and CRC2 into `bytes`, which hold the image in `order` from file position
// `offset` on; only the positions of the two words that fall inside the block change.
void put_checksum(ByteOrder order, std::uint64_t offset, std::span<std::uint8_t> bytes,
                  const n64rom::ChecksumWords& words);

} // namespace romfix
