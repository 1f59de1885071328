#pragma once

// Builds test images from a few field values, independently of the library's own readers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace n64rom::fixture {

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
// gaps that no field may pick up. A write past its end extends it with zeros, in whole groups.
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

    void put8(std::size_t offset, std::uint8_t value) {
        reach(offset + 1);
        bytes_[offset] = value;
    }

    void put32(std::size_t offset, std::uint32_t value) {
        reach(offset + 4);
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
    void reach(std::size_t end) {
        if (end > bytes_.size()) bytes_.resize((end + 3) / 4 * 4, 0);
    }

    std::vector<std::uint8_t> bytes_;
};

// The checksum covers console offsets 0x1000 to 0x100FFF.
inline constexpr std::size_t kCheckedStart = 0x1000;
inline constexpr std::size_t kCheckedEnd = 0x101000;

// Images whose two checksum words were worked out by hand from the boot code's steps, each
// with a zero checked megabyte but for a few words.
//
// Every chip starts t1..t6 at its seed s. A zero word d changes t1 alone: t6 + 0 carries
// nothing, t3 ^ 0, r = 0 keeps t5, t2 >= 0 takes t2 ^ 0; t1 += t5 ^ 0 = s (for 6105, += the
// boot word for i AND 0xFF). So 262144 zero words give t1 = s * 262145 = (s << 18) + s.
// - 6101, s = 0xF8CA4DDC: s << 18 = 0x37700000, t1 = 0x303A4DDC;
//   CRC1 = s ^ s ^ s = 0xF8CA4DDC, CRC2 = s ^ s ^ t1 = 0x303A4DDC.
// - 6103, s = 0xA3886759: s << 18 = 0x9D640000, t1 = 0x40EC6759;
//   CRC1 = (s ^ s) + s = 0xA3886759, CRC2 = (s ^ s) + t1 = 0x40EC6759.
// - 6106, s = 0x1FEA617A = a * 2^16 + b with a = 0x1FEA, b = 0x617A:
//   s * s = ((2ab mod 2^16) << 16) + b * b = 0xBF080000 + 0x251DAE24 = 0xE425AE24;
//   s << 18 = 0x85E80000, t1 = 0xA5D2617A;
//   CRC1 = s * s + s = 0x04100F9E, CRC2 = s * s + t1 = 0x89F80F9E.
// - 6105, s = 0xDF26F436, boot code zero but 0x40 (for the sum) and 0x754 = 2, the word for
//   i AND 0xFF = 4, which 4096 of the words meet: t1 = s + 0x2000 = 0xDF271436;
//   CRC1 = s = 0xDF26F436, CRC2 = s ^ s ^ t1 = 0xDF271436.
// - 6102, s = 0xF8CA4DDC, d = 0xFFFFFFFF first and d = 0x80000003 last:
//   first: s + d carries, t4 = 0xF8CA4DDD, t6 = 0xF8CA4DDB; t3 = ~s = 0x0735B223;
//     r = rotl(d, 31) = d, t5 = 0xF8CA4DDB; s < d, so t2 = s ^ (t6 ^ d) = 0xFFFFFFF8;
//     t1 = s + (t5 ^ d) = s + 0x0735B224 = 0.
//   262142 zero words: t1 = (t5 << 18) - 2 * t5 = 0x376C0000 - 0xF1949BB6 = 0x45D7644A.
//   last: t6 + d = 0x178CA4DDE carries, t4 = 0xF8CA4DDE, t6 = 0x78CA4DDE;
//     t3 = 0x0735B223 ^ d = 0x8735B220; r = rotl(d, 3) = 0x1C, t5 = 0xF8CA4DF7;
//     t2 = 0xFFFFFFF8 >= d, so t2 ^= r, 0xFFFFFFE4; t1 += t5 ^ d = 0x78CA4DF4, 0xBEA1B23E.
//   CRC1 = t6 ^ t4 ^ t3 = 0x80000000 ^ 0x8735B220 = 0x0735B220,
//   CRC2 = t5 ^ t2 ^ t1 = 0x0735B213 ^ 0xBEA1B23E = 0xB994002D.
struct ChecksumFixture {
    std::string_view name;
    void (*build)(ConsoleImage&);
    std::uint32_t crc1, crc2;
};

inline constexpr std::array kChecksumFixtures{
    ChecksumFixture{"6101 zero", [](ConsoleImage& image) { image.set_boot_sum(0xFB631223); },
                    0xF8CA4DDC, 0x303A4DDC},
    ChecksumFixture{"6102 two words",
                    [](ConsoleImage& image) {
                        image.set_boot_sum(0x57C85244);
                        image.put32(kCheckedStart, 0xFFFFFFFF);
                        image.put32(kCheckedEnd - 4, 0x80000003);
                    },
                    0x0735B220, 0xB994002D},
    ChecksumFixture{"6103 zero", [](ConsoleImage& image) { image.set_boot_sum(0x497E414B); },
                    0xA3886759, 0x40EC6759},
    ChecksumFixture{"6105 one boot word",
                    [](ConsoleImage& image) {
                        image.put32(0x40, 0x49F60E94);
                        image.put32(0x754, 2);
                    },
                    0xDF26F436, 0xDF271436},
    ChecksumFixture{"6106 zero", [](ConsoleImage& image) { image.set_boot_sum(0xD5BE5580); },
                    0x04100F9E, 0x89F80F9E},
};

// The fixture's console image, the checked megabyte included, with `crc1` and `crc2` in its
// header.
inline ConsoleImage checksum_image(const ChecksumFixture& fixture, std::uint32_t crc1,
                                   std::uint32_t crc2) {
    ConsoleImage image;
    fixture.build(image);
    image.put32(0x10, crc1);
    image.put32(0x14, crc2);
    if (image.bytes().size() < kCheckedEnd) image.put8(kCheckedEnd - 1, 0);
    return image;
}

// The console bytes as a file in `order` stores them, cut to the first `length` bytes.
inline std::vector<std::uint8_t> stored(const std::vector<std::uint8_t>& console,
                                        const StoredOrder& order, std::size_t length = SIZE_MAX) {
    std::vector<std::uint8_t> file(console.size());
    for (std::size_t group = 0; group + 4 <= console.size(); group += 4) {
        for (std::size_t k = 0; k < 4; ++k) file[group + k] = console[group + order.layout[k]];
    }
    file.resize(length < file.size() ? length : file.size());
    return file;
}

} // namespace n64rom::fixture
