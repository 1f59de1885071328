#pragma once

// Builds test images from a few field values, independently of the library's own readers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hdrpeek::fixture {

inline constexpr std::size_t kHeadSize = 0x1000;
inline constexpr std::size_t kBootStart = 0x40;

// How one stored order lays out a console group A B C D: file byte k is console byte layout[k].
// `code` is the byte order code that a reader must detect for such a file.
struct StoredOrder {
    std::string_view extension;
    std::array<std::size_t, 4> layout;
    std::int32_t code;
};

inline constexpr StoredOrder kZ64{"z64", {0, 1, 2, 3}, 0};
inline constexpr StoredOrder kV64{"v64", {1, 0, 3, 2}, 1};
inline constexpr StoredOrder kN64{"n64", {3, 2, 1, 0}, 2};
inline constexpr std::array kStoredOrders{kZ64, kV64, kN64};

// A 4 KiB image in the console's order, with the order mark and some bytes in the header
// gaps that no field may pick up.
class ConsoleImage {
public:
    ConsoleImage() : bytes_(kHeadSize, 0) {
        put32(0x00, 0x80371240);
        put32(0x04, 0x0000000F);
        put32(0x0C, 0x00001444);
        put32(0x18, 0xA5A5A5A5);
        put32(0x1C, 0x5A5A5A5A);
        for (std::size_t i = 0x34; i < 0x3B; ++i) put8(i, 0xC3);
    }

    void put8(std::size_t offset, std::uint8_t value) { bytes_[offset] = value; }

    void put32(std::size_t offset, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    }

    void put_text(std::size_t offset, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes_[offset + i] = static_cast<std::uint8_t>(text[i]);
        }
    }

    // Fills the boot code with a scrambled pattern whose 1008 words wrap around to `sum`.
    void set_boot_sum(std::uint32_t sum) {
        std::uint32_t state = 0x2545F491;
        std::uint32_t total = 0;
        for (std::size_t offset = kBootStart; offset + 4 < kHeadSize; offset += 4) {
            state = state * 1664525 + 1013904223;
            put32(offset, state);
            total += state;
        }
        put32(kHeadSize - 4, sum - total);
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The console bytes as a file in `order` stores them, cut to the first `length` bytes.
inline std::vector<std::uint8_t> stored(const std::vector<std::uint8_t>& console,
                                        const StoredOrder& order, std::size_t length = kHeadSize) {
    std::vector<std::uint8_t> file(console.size());
    for (std::size_t group = 0; group + 4 <= console.size(); group += 4) {
        for (std::size_t k = 0; k < 4; ++k) file[group + k] = console[group + order.layout[k]];
    }
    file.resize(length < file.size() ? length : file.size());
    return file;
}

} // namespace hdrpeek::fixture
