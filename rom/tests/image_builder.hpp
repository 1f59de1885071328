#pragma once

// Builds test images from a few field values, independently of the library's own readers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace n64rom::fixture {

inline constexpr std::size_t kHeadSize = 0x1000;
inline constexpr std::size_t kBootStart = 0x40;

// The usual CRC-32, one bit at a time, as plainly as it can be written.
inline std::uint32_t plain_crc32(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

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

    // Fills the boot code with a scrambled pattern, so that no two words are alike.
    void fill_boot_code() {
        std::uint32_t state = 0x7F4A7C15;
        for (std::size_t offset = kBootStart; offset < kHeadSize; offset += 4) {
            state = state * 22695477 + 1;
            put32(offset, state ^ 0x9E3779B9);
        }
    }

    // The CRC-32 of the boot code, console offsets 0x40 to 0xFFF.
    std::uint32_t boot_crc() const {
        return plain_crc32(bytes_.data() + kBootStart, kHeadSize - kBootStart);
    }

    // Sets the word at `offset` in the boot code so that the boot code's CRC-32 comes out as
    // `crc`. The CRC of a change is the XOR of the CRCs of the changes of single bits (with the
    // CRC of no change taken out), so the 32 bits of the word solve 32 linear equations over
    // GF(2), whose matrix is invertible for any four bytes in a row.
    void solve_boot_crc(std::uint32_t crc, std::size_t offset = kHeadSize - 4) {
        put32(offset, 0);
        const std::uint32_t base = boot_crc();
        // A basis of what the bits can change, each vector by its highest bit, with the bits
        // that make it.
        std::array<std::pair<std::uint32_t, std::uint32_t>, 32> basis{};
        for (int bit = 0; bit < 32; ++bit) {
            put32(offset, std::uint32_t{1} << bit);
            std::uint32_t change = boot_crc() ^ base;
            std::uint32_t bits = std::uint32_t{1} << bit;
            for (int top = 31; top >= 0 && change != 0; --top) {
                if ((change >> top & 1) == 0) continue;
                if (basis[top].first == 0) {
                    basis[top] = {change, bits};
                    change = 0;
                } else {
                    change ^= basis[top].first;
                    bits ^= basis[top].second;
                }
            }
        }
        std::uint32_t wanted = base ^ crc;
        std::uint32_t word = 0;
        for (int top = 31; top >= 0; --top) {
            if ((wanted >> top & 1) == 0) continue;
            wanted ^= basis[top].first;
            word ^= basis[top].second;
        }
        put32(offset, word);
    }

    // A scrambled boot code whose CRC-32 is `crc`.
    void set_boot_crc(std::uint32_t crc) {
        fill_boot_code();
        solve_boot_crc(crc);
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
// - 6102, s = 0xF8CA4DDC, d = s first, so that t2 equals the word, then zero words:
//   first: s + s carries, t4 = 0xF8CA4DDD, t6 = 0xF1949BB8; t3 = 0;
//     r = rotl(d, 28) = 0xCF8CA4DD, t5 = s + r = 0xC856F2B9; t2 = d is not below it, so
//     t2 = s ^ r = 0x3746E901; t1 = s + (t5 ^ d) = s + 0x309CBF65 = 0x29670D41.
//   262143 zero words: t1 += 262143 * t5 = (t5 << 18) - t5, giving 0x2BF41A88.
//   CRC1 = t6 ^ t4 ^ t3 = 0x095ED665, CRC2 = t5 ^ t2 ^ t1 = 0xFF101BB8 ^ 0x2BF41A88 = 0xD4E40130.
//
// The boot codes named by their CRC-32 are scrambled but for what a fixture says; only 6105's
// checksum reads its boot code, whose mixed words (0x750 to 0x84F) are kept zero but for one.
// - 6101, 7102 and 6102 check as the 6101 above, 6103, 6105 and 6106 as theirs above.
// - 5101, s = 0x6C078965 * 0xAC + 1 = 0x95104FDD, as 6103: CRC1 = s = 0x95104FDD,
//   CRC2 = t1 = s * 262145 = (s << 18) + s = 0x3F740000 + s = 0xD4844FDD.
// - 5101 at the entry point 0x80100400: 0x3FE000 bytes, 1046528 zero words, t1 = s * 1046529
//   = s * 0xFF801 = (s << 20) - (s << 11) + s = 0xFDD00000 - 0x827EE800 + s = 0x106167DD.
struct ChecksumFixture {
    std::string_view name;
    void (*build)(ConsoleImage&);
    std::uint32_t crc1, crc2;
    std::size_t end = 0x101000; // of the checked bytes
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
    ChecksumFixture{"6101 boot code zero",
                    [](ConsoleImage& image) { image.set_boot_crc(0x6170A4A1); }, 0xF8CA4DDC,
                    0x303A4DDC},
    ChecksumFixture{"7102 boot code zero",
                    [](ConsoleImage& image) { image.set_boot_crc(0x009E9EA3); }, 0xF8CA4DDC,
                    0x303A4DDC},
    ChecksumFixture{"6102 boot code zero",
                    [](ConsoleImage& image) { image.set_boot_crc(0x90BB6CB5); }, 0xF8CA4DDC,
                    0x303A4DDC},
    ChecksumFixture{"6103 boot code zero",
                    [](ConsoleImage& image) { image.set_boot_crc(0x0B050EE0); }, 0xA3886759,
                    0x40EC6759},
    ChecksumFixture{"6105 boot code one mixed word",
                    [](ConsoleImage& image) {
                        image.fill_boot_code();
                        for (std::size_t offset = 0x750; offset < 0x850; offset += 4) {
                            image.put32(offset, 0);
                        }
                        image.put32(0x754, 2);
                        image.solve_boot_crc(0x98BC2C86);
                    },
                    0xDF26F436, 0xDF271436},
    ChecksumFixture{"6106 boot code zero",
                    [](ConsoleImage& image) { image.set_boot_crc(0xACC8580A); }, 0x04100F9E,
                    0x89F80F9E},
    ChecksumFixture{"5101 zero", [](ConsoleImage& image) { image.set_boot_crc(0x587BD543); },
                    0x95104FDD, 0xD4844FDD},
    ChecksumFixture{"5101 long zero",
                    [](ConsoleImage& image) {
                        image.set_boot_crc(0x587BD543);
                        image.put32(0x08, 0x80100400);
                    },
                    0x95104FDD, 0x106167DD, 0x3FF000},
    ChecksumFixture{"6102 a word equal to t2",
                    [](ConsoleImage& image) {
                        image.set_boot_sum(0x57C85244);
                        image.put32(kCheckedStart, 0xF8CA4DDC);
                    },
                    0x095ED665, 0xD4E40130},
};

// The fixture's console image, the checked megabyte included, with `crc1` and `crc2` in its
// header.
inline ConsoleImage checksum_image(const ChecksumFixture& fixture, std::uint32_t crc1,
                                   std::uint32_t crc2) {
    ConsoleImage image;
    fixture.build(image);
    image.put32(0x10, crc1);
    image.put32(0x14, crc2);
    if (image.bytes().size() < fixture.end) image.put8(fixture.end - 1, 0);
    return image;
}

// The checksum of a chip whose checksum is known, written as plainly as the boot code's steps
// go and apart from the library's, to check that one on data of any kind: `finish` is '^', '+'
// or '*', and a long-range rule checks 0x3FE000 bytes for an image at the entry point
// 0x80100400.
struct PlainRule {
    std::string_view chip;
    std::uint32_t seed;
    bool mixes_boot_code; // t1 takes the boot code's word at 0x750 + (i AND 0xFF)
    char finish;
    bool long_range;
};

inline constexpr std::array kPlainRules{
    PlainRule{"6102", 0xF8CA4DDC, false, '^', false},
    PlainRule{"6103", 0xA3886759, false, '+', false},
    PlainRule{"6105", 0xDF26F436, true, '^', false},
    PlainRule{"6106", 0x1FEA617A, false, '*', false},
    PlainRule{"5101", 0x95104FDD, false, '+', true},
};

inline std::uint32_t be32_at(const std::vector<std::uint8_t>& console, std::size_t offset) {
    return static_cast<std::uint32_t>(console[offset]) << 24 |
           static_cast<std::uint32_t>(console[offset + 1]) << 16 |
           static_cast<std::uint32_t>(console[offset + 2]) << 8 | console[offset + 3];
}

// The end of what `rule` checks in the console image.
inline std::size_t plain_checked_end(const PlainRule& rule,
                                     const std::vector<std::uint8_t>& console) {
    return rule.long_range && be32_at(console, 0x08) == 0x80100400 ? 0x3FF000 : 0x101000;
}

// The boot code's two ways for t2 at a word equal to it: the console's, which takes the rotated
// word (`sltu at, a2, v0`, then `beq at, zero` to `xor a2, a2, a0`), and the other, which a test
// computes to show that an image tells the two apart.
enum class Equality { RotatedWord, Sum };

// The running values of the plain implementation, one word at a time.
struct PlainTotals {
    std::uint32_t t1, t2, t3, t4, t5, t6;

    explicit PlainTotals(std::uint32_t seed)
        : t1(seed), t2(seed), t3(seed), t4(seed), t5(seed), t6(seed) {}

    void step(const PlainRule& rule, const std::vector<std::uint8_t>& console, std::size_t offset,
              Equality equality) {
        const std::uint32_t d = be32_at(console, offset);
        const std::uint32_t before = t6;
        t6 += d;
        if (t6 < before) t4 += 1;
        t3 ^= d;
        const unsigned shift = d & 31;
        const std::uint32_t r = shift == 0 ? d : (d << shift) | (d >> (32 - shift));
        t5 += r;
        if (t2 < d || (t2 == d && equality == Equality::Sum)) {
            t2 ^= t6 ^ d;
        } else {
            t2 ^= r;
        }
        if (rule.mixes_boot_code) {
            t1 += be32_at(console, 0x750 + (offset & 0xFF)) ^ d;
        } else {
            t1 += t5 ^ d;
        }
    }
};

// The running value t2 just before the word at `offset`.
inline std::uint32_t plain_t2_before(const PlainRule& rule,
                                     const std::vector<std::uint8_t>& console, std::size_t offset) {
    PlainTotals totals(rule.seed);
    for (std::size_t at = 0x1000; at < offset; at += 4) {
        totals.step(rule, console, at, Equality::RotatedWord);
    }
    return totals.t2;
}

inline std::pair<std::uint32_t, std::uint32_t>
plain_checksum(const PlainRule& rule, const std::vector<std::uint8_t>& console,
               Equality equality = Equality::RotatedWord) {
    PlainTotals t(rule.seed);
    const std::size_t end = plain_checked_end(rule, console);
    for (std::size_t offset = 0x1000; offset < end; offset += 4) {
        t.step(rule, console, offset, equality);
    }
    if (rule.finish == '+') return {(t.t6 ^ t.t4) + t.t3, (t.t5 ^ t.t2) + t.t1};
    if (rule.finish == '*') return {t.t6 * t.t4 + t.t3, t.t5 * t.t2 + t.t1};
    return {t.t6 ^ t.t4 ^ t.t3, t.t5 ^ t.t2 ^ t.t1};
}

// Every known boot chip by the CRC-32 of its boot code, with the chip whose checksum its boot
// code computes ("" where none is known).
struct ChipCase {
    std::string_view chip;
    std::uint32_t boot_crc;
    std::string_view checks_as;
};

inline constexpr std::array kChipCases{
    ChipCase{"6101", 0x6170A4A1, "6102"}, ChipCase{"7102", 0x009E9EA3, "6102"},
    ChipCase{"6102", 0x90BB6CB5, "6102"}, ChipCase{"6103", 0x0B050EE0, "6103"},
    ChipCase{"6105", 0x98BC2C86, "6105"}, ChipCase{"6106", 0xACC8580A, "6106"},
    ChipCase{"5101", 0x587BD543, "5101"}, ChipCase{"5167", 0x0E018159, ""},
    ChipCase{"8301", 0xBC605D0A, ""},     ChipCase{"8302", 0x502C4466, ""},
    ChipCase{"8303", 0x0C965795, ""},     ChipCase{"8401", 0x10C68B18, ""},
    ChipCase{"8501", 0x8FEBA21E, ""},
};

inline const PlainRule* plain_rule(const ChipCase& chip) {
    for (const PlainRule& rule : kPlainRules) {
        if (rule.chip == chip.checks_as) return &rule;
    }
    return nullptr;
}

// Where an image of a chip with a checksum may hold a word equal to the running value t2.
inline constexpr std::size_t kEqualWordOffset = 0x2000;

// An image of `chip` with words of every kind among the checked bytes, up to 0x3FF000 bytes,
// and the checksum words that the plain implementation gives for it in its header (CRC2 XOR
// `crc2_error`); `long_entry` gives it the entry point of the 5101's long range, and
// `equal_word` a word at kEqualWordOffset equal to t2 there, where the two readings of the
// comparison part.
inline ConsoleImage chip_image(const ChipCase& chip, bool long_entry, std::uint32_t crc2_error,
                               bool equal_word = false) {
    ConsoleImage image;
    image.put_text(0x20, "BOOT CHIP           ");
    image.put_text(0x2A, chip.chip);
    image.put32(0x08, long_entry ? 0x80100400 : 0x80000400);
    image.put_text(0x3B, "NBCP");
    image.put8(0x3F, 0);
    image.set_boot_crc(chip.boot_crc);
    constexpr std::array<std::pair<std::size_t, std::uint32_t>, 8> kWords{{
        {0x1000, 0xFFFFFFFF},
        {0x1004, 0x80000003},
        {0x2468, 0x0000001F},
        {0x80000, 0x7FFFFFFF},
        {0x100FFC, 0x12345678},
        {0x101000, 0xA5A5A5A5}, // past the megabyte, in the long range only
        {0x200000, 0xFFFFFFFE},
        {0x3FEFFC, 0x0BADF00D}, // the last word of the long range
    }};
    for (const auto& [offset, word] : kWords) image.put32(offset, word);
    for (std::size_t offset = 0x3000; offset < 0x3400; offset += 4) {
        image.put32(offset, static_cast<std::uint32_t>(offset * 0x9E3779B1));
    }
    if (const PlainRule* rule = plain_rule(chip)) {
        if (equal_word) {
            image.put32(kEqualWordOffset, plain_t2_before(*rule, image.bytes(), kEqualWordOffset));
        }
        const auto [crc1, crc2] = plain_checksum(*rule, image.bytes());
        image.put32(0x10, crc1);
        image.put32(0x14, crc2 ^ crc2_error);
    }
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
