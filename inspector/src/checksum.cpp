/*
 * Computes the two checksum words of an image whose bytes are in console order and compares them
 * with the words its header holds. The boot code sum selects a row of kChecksumRules: its seed
 * starts six running totals, its mix picks the loop that folds the checked bytes into them, and
 * its finish joins the totals into two words. An image in another byte order must go through
 * to_console_order first, since the words are read big-endian.
 */
#include "hdrpeek/checksum.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace hdrpeek {

namespace {

// The boot code words that the BootCode mix takes, one for each value of i AND 0xFF.
constexpr std::size_t kMixTableOffset = 0x750;
constexpr std::size_t kMixTableWords = 0x100 / 4;

std::uint32_t be32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

struct Totals {
    std::uint32_t t1, t2, t3, t4, t5, t6;
};

// One template instance per mix keeps the choice out of the loop over a quarter million words.
template <Mix kMix>
Totals fold_words(std::uint32_t seed, std::span<const std::uint8_t, kCheckedEnd> console) {
    std::array<std::uint32_t, kMixTableWords> mix_table{};
    if constexpr (kMix == Mix::BootCode) {
        for (std::size_t k = 0; k < kMixTableWords; ++k) {
            mix_table[k] = be32(console.data() + kMixTableOffset + 4 * k);
        }
    }
    Totals t{seed, seed, seed, seed, seed, seed};
    const std::uint8_t* bytes = console.data() + kCheckedStart;
    for (std::size_t i = 0; i < kCheckedSize; i += 4) {
        const std::uint32_t d = be32(bytes + i);
        const std::uint32_t sum = t.t6 + d;
        // An unsigned sum below its old value has wrapped, so t4 counts the carries out of t6:
        // 0xFFFFFFFF + 2 gives 1 and adds one here.
        if (sum < t.t6) ++t.t4;
        t.t6 = sum;
        t.t3 ^= d;
        // The word's low five bits are its own rotate count: 0x80000001 turns by 1 into
        // 0x00000003.
        const std::uint32_t r = std::rotl(d, static_cast<int>(d & 31));
        t.t5 += r;
        // This takes t6 with the current word already added, as the Running mix takes t5 below, so
        // the order of the updates is part of the result.
        t.t2 ^= t.t2 < d ? t.t6 ^ d : r;
        if constexpr (kMix == Mix::BootCode) {
            // The table repeats after 256 bytes: i = 0x104 takes word 1 again.
            t.t1 += mix_table[(i & 0xFF) / 4] ^ d;
        } else {
            t.t1 += t.t5 ^ d;
        }
    }
    return t;
}

} // namespace

const ChecksumRule* checksum_rule(std::uint32_t boot_sum) {
    const auto* row = std::ranges::find(kChecksumRules, boot_sum, &ChecksumRule::boot_sum);
    return row == kChecksumRules.end() ? nullptr : row;
}

ChecksumWords checksum_words(const ChecksumRule& rule,
                             std::span<const std::uint8_t, kCheckedEnd> console) {
    const Totals t = rule.mix == Mix::BootCode ? fold_words<Mix::BootCode>(rule.seed, console)
                                               : fold_words<Mix::Running>(rule.seed, console);
    switch (rule.finish) {
    case Finish::Add:
        return {(t.t6 ^ t.t4) + t.t3, (t.t5 ^ t.t2) + t.t1};
    case Finish::Multiply:
        return {t.t6 * t.t4 + t.t3, t.t5 * t.t2 + t.t1};
    case Finish::Xor:
        break;
    }
    return {t.t6 ^ t.t4 ^ t.t3, t.t5 ^ t.t2 ^ t.t1};
}

void to_console_order(ByteOrder order, std::span<std::uint8_t> bytes) {
    // Up to three bytes after the last whole word stay where they are.
    const std::size_t whole = bytes.size() - bytes.size() % 4;
    if (order == ByteOrder::MiddleEndian) {
        for (std::size_t i = 0; i < whole; i += 2) std::swap(bytes[i], bytes[i + 1]);
    } else if (order == ByteOrder::LittleEndian) {
        for (std::size_t i = 0; i < whole; i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}

ChecksumResult verify_checksum(const RomHeaderInfo& info, std::span<const std::uint8_t> console) {
    const ChecksumRule* rule = checksum_rule(info.boot_sum);
    if (rule == nullptr) return {ChecksumStatus::UnknownCic, {}};
    // This must come before first<kCheckedEnd>(), which requires that many bytes.
    if (console.size() < kCheckedEnd) return {ChecksumStatus::Short, {}};
    const ChecksumWords computed = checksum_words(*rule, console.first<kCheckedEnd>());
    const bool same = computed == ChecksumWords{info.crc1, info.crc2};
    return {same ? ChecksumStatus::Ok : ChecksumStatus::Bad, computed};
}

} // namespace hdrpeek
