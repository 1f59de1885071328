#pragma once

#include "n64rom/boot_code.hpp"
#include "n64rom/byte_order.hpp"
#include "n64rom/image_source.hpp"
#include "n64rom/rom_header_info.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace n64rom {

// The boot code checks the megabyte that follows the image head.
inline constexpr std::size_t kCheckedStart = kImageHeadSize;
inline constexpr std::size_t kCheckedSize = 0x100000;
inline constexpr std::size_t kCheckedEnd = kCheckedStart + kCheckedSize;
static_assert(kCheckedEnd == 1052672);

// How the boot code of one chip folds each word into its running total t1.
enum class Mix {
    Running,  // t1 += t5 XOR d
    BootCode, // t1 += (the boot code word at 0x750 + (i AND 0xFF)) XOR d
};

// How the six totals become the two checksum words.
enum class Finish {
    Xor,      // t6 ^ t4 ^ t3, t5 ^ t2 ^ t1
    Add,      // (t6 ^ t4) + t3, (t5 ^ t2) + t1
    Multiply, // t6 * t4 + t3, t5 * t2 + t1
};

struct ChecksumRule {
    std::uint32_t boot_sum;
    std::uint32_t seed;
    Mix mix;
    Finish finish;
};

// One row per chip, in the order of kCicChips.
inline constexpr std::array kChecksumRules{
    ChecksumRule{0xFB631223, 0xF8CA4DDC, Mix::Running, Finish::Xor},
    ChecksumRule{0x57C85244, 0xF8CA4DDC, Mix::Running, Finish::Xor},
    ChecksumRule{0x497E414B, 0xA3886759, Mix::Running, Finish::Add},
    ChecksumRule{0x49F60E96, 0xDF26F436, Mix::BootCode, Finish::Xor},
    ChecksumRule{0xD5BE5580, 0x1FEA617A, Mix::Running, Finish::Multiply},
};
static_assert(kChecksumRules.size() == kCicChips.size());

constexpr bool rules_follow_chips() {
    for (std::size_t i = 0; i < kChecksumRules.size(); ++i) {
        if (kChecksumRules[i].boot_sum != kCicChips[i].sum) return false;
    }
    return true;
}
static_assert(rules_follow_chips());

// The rule of the chip that `boot_sum` names, or nullptr for an unknown chip.
const ChecksumRule* checksum_rule(std::uint32_t boot_sum);

struct ChecksumWords {
    std::uint32_t crc1 = 0;
    std::uint32_t crc2 = 0;

    friend bool operator==(const ChecksumWords&, const ChecksumWords&) = default;
};

// The boot code's six running totals over the checked megabyte, which arrives in console order
// in blocks of any size that is a multiple of four, so that no buffer need hold all of it.
class ChecksumFold {
public:
    // `head` is the image head in console order: the BootCode mix takes words of its boot code.
    ChecksumFold(const ChecksumRule& rule, std::span<const std::uint8_t, kImageHeadSize> head);

    // The next words of the checked megabyte.
    void add(std::span<const std::uint8_t> words);

    // The two words, once all kCheckedSize bytes have been added.
    ChecksumWords finish() const;

private:
    struct Totals {
        std::uint32_t t1, t2, t3, t4, t5, t6;
    };

    const ChecksumRule* rule_;
    std::array<std::uint32_t, 0x100 / 4> mix_words_{};
    Totals totals_;
    std::size_t offset_ = 0; // of the next word, from kCheckedStart
};

// The two words that the boot code computes over console bytes 0x1000 to 0x100FFF; `console`
// holds the image from its start in the console's order.
ChecksumWords checksum_words(const ChecksumRule& rule,
                             std::span<const std::uint8_t, kCheckedEnd> console);

// Rearranges whole groups of four bytes from `order` into the console's order, in place; a
// trailing part of a group is left as it is.
void to_console_order(ByteOrder order, std::span<std::uint8_t> bytes);

// Rearranges `bytes`, a stretch of an image file that starts at a multiple of four, from
// `order` into the console's order in place, as far as whole units go: groups of four, and in
// MiddleEndian a last pair too. The odd last byte of a MiddleEndian file and the last one to
// three bytes of a LittleEndian one stay as they stand.
void to_console_units(ByteOrder order, std::span<std::uint8_t> bytes);

enum class ChecksumStatus { Ok, Bad, UnknownCic, Short };

struct ChecksumResult {
    ChecksumStatus status = ChecksumStatus::UnknownCic;
    ChecksumWords computed; // meaningful for Ok and Bad only

    friend bool operator==(const ChecksumResult&, const ChecksumResult&) = default;
};

// The block that check_checksum reads at a time: large, yet small enough to stay in a cache.
inline constexpr std::size_t kChecksumBlock = 0x10000;
static_assert(kCheckedSize % kChecksumBlock == 0);

// Checks the image whose header is `info` and whose head was `head`: for a known chip, reads
// the checked megabyte from `rest` into `block` one block at a time, never past kCheckedEnd,
// and compares the computed words with CRC1 and CRC2.
ChecksumResult check_checksum(const RomHeaderInfo& info, std::span<const std::uint8_t> head,
                              BlockSource& rest, std::span<std::uint8_t, kChecksumBlock> block);

} // namespace n64rom
