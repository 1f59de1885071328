#pragma once

#include "n64rom/boot_code.hpp"
#include "n64rom/byte_order.hpp"
#include "n64rom/image_source.hpp"
#include "n64rom/rom_header_info.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace n64rom {

// The boot code checks the megabyte that follows the image head (most chips, most images).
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

// The 5101 of the Aleck64 boards checks a longer range when its image starts at this entry
// point: 0x3FE000 bytes from 0x1000, so such an image must hold 0x3FF000 bytes.
inline constexpr std::uint32_t kLongRangeEntryPoint = 0x80100400;
inline constexpr std::size_t kLongCheckedSize = 0x3FE000;
static_assert(kCheckedStart + kLongCheckedSize == 4190208);

struct ChecksumRule {
    Chip chip;
    std::uint32_t seed;
    Mix mix;
    Finish finish;
    bool long_range = false; // at kLongRangeEntryPoint, over kLongCheckedSize bytes
};

// A boot code starts its six totals at a multiple of the seed byte that its chip holds, plus one.
constexpr std::uint32_t boot_seed(std::uint32_t multiplier, std::uint8_t seed_byte) {
    return multiplier * seed_byte + 1;
}
inline constexpr std::uint32_t kSeedMultiplier = 0x5D588B65;     // 6101, 6102 and 6105
inline constexpr std::uint32_t kSeedMultiplier6103 = 0x6C078965; // 6103, 6106 and 5101

// One row per chip whose checksum is known; a chip without one is not in the table. 6101 and
// 7102 check as 6102 does.
inline constexpr std::array kChecksumRules{
    ChecksumRule{Chip::Cic6101, boot_seed(kSeedMultiplier, 0x3F), Mix::Running, Finish::Xor},
    ChecksumRule{Chip::Cic6102, boot_seed(kSeedMultiplier, 0x3F), Mix::Running, Finish::Xor},
    ChecksumRule{Chip::Cic7102, boot_seed(kSeedMultiplier, 0x3F), Mix::Running, Finish::Xor},
    ChecksumRule{Chip::Cic6103, boot_seed(kSeedMultiplier6103, 0x78), Mix::Running, Finish::Add},
    ChecksumRule{Chip::Cic6105, boot_seed(kSeedMultiplier, 0x91), Mix::BootCode, Finish::Xor},
    ChecksumRule{Chip::Cic6106, boot_seed(kSeedMultiplier6103, 0x85), Mix::Running,
                 Finish::Multiply},
    ChecksumRule{Chip::Cic5101, boot_seed(kSeedMultiplier6103, 0xAC), Mix::Running, Finish::Add,
                 true},
};
static_assert(kChecksumRules[1].seed == 0xF8CA4DDC && kChecksumRules[3].seed == 0xA3886759 &&
              kChecksumRules[4].seed == 0xDF26F436 && kChecksumRules[5].seed == 0x1FEA617A);

// The rule of `chip`, or nullptr for a chip whose checksum is not known.
const ChecksumRule* checksum_rule(Chip chip);

// How many bytes from kCheckedStart the rule checks for an image with `entry_point`.
std::size_t checked_size(const ChecksumRule& rule, std::uint32_t entry_point);

// The length that an image of `chip` with `entry_point` must have for its checksum: the end of
// the checked bytes, kCheckedEnd for a chip without a rule.
std::uint64_t checked_end(Chip chip, std::uint32_t entry_point);

struct ChecksumWords {
    std::uint32_t crc1 = 0;
    std::uint32_t crc2 = 0;

    friend bool operator==(const ChecksumWords&, const ChecksumWords&) = default;
};

// The boot code's six running totals over the checked bytes, which arrive in console order
// in blocks of any size that is a multiple of four, so that no buffer need hold all of it.
class ChecksumFold {
public:
    // `head` is the image head in console order: the BootCode mix takes words of its boot code.
    ChecksumFold(const ChecksumRule& rule, std::span<const std::uint8_t, kImageHeadSize> head);

    // The next words of the checked bytes.
    void add(std::span<const std::uint8_t> words);

    // The two words, once all the checked bytes have been added.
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

// The two words that the boot code computes over the bytes that `rule` checks for an image with
// `entry_point`; `console` holds the image from its start in the console's order, at least up to
// the end of those bytes.
ChecksumWords checksum_words(const ChecksumRule& rule, std::uint32_t entry_point,
                             std::span<const std::uint8_t> console);

// Rearranges whole groups of four bytes from `order` into the console's order, in place; a
// trailing part of a group is left as it is.
void to_console_order(ByteOrder order, std::span<std::uint8_t> bytes);

// Rearranges `bytes`, a stretch of an image file that starts at a multiple of four, from
// `order` into the console's order in place, as far as whole units go: groups of four, and in
// MiddleEndian a last pair too. The odd last byte of a MiddleEndian file and the last one to
// three bytes of a LittleEndian one stay as they stand.
void to_console_units(ByteOrder order, std::span<std::uint8_t> bytes);

// UnknownCic: no chip is named; NoChecksum: the chip's checksum is not known; OwnBootCode: the
// chip is named by a boot code of its own, which checks no checksum that is known.
enum class ChecksumStatus { Ok, Bad, UnknownCic, Short, NoChecksum, OwnBootCode };

struct ChecksumResult {
    ChecksumStatus status = ChecksumStatus::UnknownCic;
    ChecksumWords computed; // meaningful for Ok and Bad only

    friend bool operator==(const ChecksumResult&, const ChecksumResult&) = default;
};

// The block that check_checksum reads at a time: large, yet small enough to stay in a cache.
inline constexpr std::size_t kChecksumBlock = 0x10000;
static_assert(kCheckedSize % kChecksumBlock == 0);

// Checks the image whose header is `info` and whose head was `head`, whose chip is `chip`: for
// a chip with a known checksum, reads the bytes that it checks from `rest` into `block` one
// block at a time, never past their end, and compares the computed words with CRC1 and CRC2.
ChecksumResult check_checksum(const RomHeaderInfo& info, std::optional<Chip> chip,
                              std::span<const std::uint8_t> head, BlockSource& rest,
                              std::span<std::uint8_t, kChecksumBlock> block);

} // namespace n64rom
