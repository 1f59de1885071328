#include "n64rom/byte_order.hpp"

#include <algorithm>

namespace n64rom {

ByteOrder detect_byte_order(const RomImage& image) {
    if (image.head.size() < 4) return ByteOrder::NotRom;
    const auto start = image.head.first<4>();
    for (const auto& row : kOrderMarks) {
        if (std::ranges::equal(start, row.mark)) return row.order;
    }
    return ByteOrder::NotRom;
}

int console_byte(const RomImage& image, ByteOrder order, std::size_t console_offset) {
    const std::size_t position = file_position(order, console_offset);
    if (position >= image.head.size()) return -1;
    return image.head[position];
}

std::uint32_t console_word(const RomImage& image, ByteOrder order, std::size_t console_offset) {
    // Unsigned arithmetic wraps exactly as 32-bit two's complement does, so -1 converts to
    // 0xFFFFFFFF and the sum comes out the same without signed overflow.
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        word =
            word * 256 + static_cast<std::uint32_t>(console_byte(image, order, console_offset + i));
    }
    return word;
}

} // namespace n64rom
