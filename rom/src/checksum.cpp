#include "n64rom/checksum.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace n64rom {

namespace {

// The boot code words that the BootCode mix takes, one for each value of i AND 0xFF.
constexpr std::size_t kMixWordsOffset = 0x750;

std::uint32_t be32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// One instance per mix keeps the choice out of the loop. The two choices of each step are made
// without a branch, as on the data of a real image a branch would go either way at random and a
// mispredicted one costs more than the rest of the step; t2's two candidates are both formed
// before a mask picks one, so that its chain of dependent steps from word to word stays short.
template <Mix kMix, typename Totals, std::size_t N>
void fold_words(Totals& totals, const std::array<std::uint32_t, N>& mix_words, std::size_t offset,
                std::span<const std::uint8_t> words) {
    Totals t = totals;
    for (std::size_t i = 0; i + 4 <= words.size(); i += 4) {
        const std::uint32_t d = be32(words.data() + i);
        const std::uint32_t sum = t.t6 + d;
        t.t4 += static_cast<std::uint32_t>(sum < t.t6);
        t.t6 = sum;
        t.t3 ^= d;
        const std::uint32_t r = std::rotl(d, static_cast<int>(d & 31));
        t.t5 += r;
        const std::uint32_t if_below = t.t2 ^ (t.t6 ^ d);
        const std::uint32_t otherwise = t.t2 ^ r;
        // Only a t2 strictly below the word takes t2 ^ t6 ^ d; an equal one takes t2 ^ r. The
        // console's boot code compares by `sltu at, a2, v0` (a2 is t2, v0 the word) and takes
        // the rotated word on `beq at, zero`, so equality goes the rotated word's way.
        const std::uint32_t below = 0u - static_cast<std::uint32_t>(t.t2 < d);
        t.t2 = otherwise ^ ((if_below ^ otherwise) & below);
        if constexpr (kMix == Mix::BootCode) {
            t.t1 += mix_words[((offset + i) & 0xFF) / 4] ^ d;
        } else {
            t.t1 += t.t5 ^ d;
        }
    }
    totals = t;
}

} // namespace

const ChecksumRule* checksum_rule(Chip chip) {
    const auto* row = std::ranges::find(kChecksumRules, chip, &ChecksumRule::chip);
    return row == kChecksumRules.end() ? nullptr : row;
}

std::size_t checked_size(const ChecksumRule& rule, std::uint32_t entry_point) {
    return rule.long_range && entry_point == kLongRangeEntryPoint ? kLongCheckedSize : kCheckedSize;
}

std::uint64_t checked_end(Chip chip, std::uint32_t entry_point) {
    const ChecksumRule* rule = checksum_rule(chip);
    return rule == nullptr ? kCheckedEnd : kCheckedStart + checked_size(*rule, entry_point);
}

ChecksumFold::ChecksumFold(const ChecksumRule& rule,
                           std::span<const std::uint8_t, kImageHeadSize> head)
    : rule_(&rule), totals_{rule.seed, rule.seed, rule.seed, rule.seed, rule.seed, rule.seed} {
    if (rule.mix == Mix::BootCode) {
        for (std::size_t k = 0; k < mix_words_.size(); ++k) {
            mix_words_[k] = be32(head.data() + kMixWordsOffset + 4 * k);
        }
    }
}

void ChecksumFold::add(std::span<const std::uint8_t> words) {
    if (rule_->mix == Mix::BootCode) {
        fold_words<Mix::BootCode>(totals_, mix_words_, offset_, words);
    } else {
        fold_words<Mix::Running>(totals_, mix_words_, offset_, words);
    }
    offset_ += words.size();
}

ChecksumWords ChecksumFold::finish() const {
    const Totals& t = totals_;
    switch (rule_->finish) {
    case Finish::Add:
        return {(t.t6 ^ t.t4) + t.t3, (t.t5 ^ t.t2) + t.t1};
    case Finish::Multiply:
        return {t.t6 * t.t4 + t.t3, t.t5 * t.t2 + t.t1};
    case Finish::Xor:
        break;
    }
    return {t.t6 ^ t.t4 ^ t.t3, t.t5 ^ t.t2 ^ t.t1};
}

ChecksumWords checksum_words(const ChecksumRule& rule, std::uint32_t entry_point,
                             std::span<const std::uint8_t> console) {
    ChecksumFold fold(rule, console.first<kImageHeadSize>());
    fold.add(console.subspan(kCheckedStart, checked_size(rule, entry_point)));
    return fold.finish();
}

void to_console_order(ByteOrder order, std::span<std::uint8_t> bytes) {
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

void to_console_units(ByteOrder order, std::span<std::uint8_t> bytes) {
    to_console_order(order, bytes);
    const std::size_t tail = bytes.size() % 4;
    if (order == ByteOrder::MiddleEndian && tail >= 2) {
        std::swap(bytes[bytes.size() - tail], bytes[bytes.size() - tail + 1]);
    }
}

ChecksumResult check_checksum(const RomHeaderInfo& info, std::optional<Chip> chip,
                              std::span<const std::uint8_t> head, BlockSource& rest,
                              std::span<std::uint8_t, kChecksumBlock> block) {
    if (!chip) return {ChecksumStatus::UnknownCic, {}};
    const ChecksumRule* rule = checksum_rule(*chip);
    if (rule == nullptr) return {ChecksumStatus::NoChecksum, {}};
    const ChecksumResult short_image{ChecksumStatus::Short, {}};
    if (head.size() < kImageHeadSize) return short_image;

    const ByteOrder order = info.byte_order;
    std::array<std::uint8_t, kImageHeadSize> console_head{};
    std::ranges::copy(head.first<kImageHeadSize>(), console_head.begin());
    to_console_order(order, console_head);
    ChecksumFold fold(*rule, console_head);
    const std::size_t size = checked_size(*rule, info.entry_point);
    for (std::size_t done = 0; done < size;) {
        const std::span<std::uint8_t> wanted = block.first(std::min(block.size(), size - done));
        if (rest.read(wanted) < wanted.size()) return short_image;
        to_console_order(order, wanted);
        fold.add(wanted);
        done += wanted.size();
    }
    const ChecksumWords computed = fold.finish();
    const bool same = computed == ChecksumWords{info.crc1, info.crc2};
    return {same ? ChecksumStatus::Ok : ChecksumStatus::Bad, computed};
}

} // namespace n64rom
