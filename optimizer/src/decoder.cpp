#include "brindle/decoder.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace brindle {
namespace {

static_assert(kAssignKeys <= 32, "the scan keeps one bit per key");

constexpr std::size_t kShortestKey = [] {
    std::size_t shortest = kKeys[0].text.size();
    for (std::size_t k = 0; k < kAssignKeys; ++k) {
        shortest = kKeys[k].text.size() < shortest ? kKeys[k].text.size() : shortest;
    }
    return shortest;
}();

// Only a handful of keys can end at a given "=": those whose last three characters before it
// match. These masks give that handful for each character, so each "=" costs a few compares.
constexpr std::size_t kTailDepth = 3;
static_assert(kShortestKey > kTailDepth);
static_assert(kShortestKey - 1 >= 4, "same_bytes compares at least four bytes");

using TailMasks = std::array<std::array<std::uint32_t, 256>, kTailDepth>;
constexpr TailMasks kTailMasks = [] {
    TailMasks masks{};
    for (std::size_t k = 0; k < kAssignKeys; ++k) {
        const std::string_view key = kKeys[k].text;
        for (std::size_t d = 0; d < kTailDepth; ++d) {
            const auto c = static_cast<unsigned char>(key[key.size() - 2 - d]);
            masks[d][c] |= std::uint32_t{1} << k;
        }
    }
    return masks;
}();

// Equality of the n bytes at a and b, for the lengths of the keys (6 to 31 bytes), by a few
// overlapping word compares instead of a library call.
bool same_bytes(const char* a, const char* b, std::size_t n) {
    const auto word = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const auto half = [](const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n < 8) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    if (word(a) != word(b) || word(a + n - 8) != word(b + n - 8)) return false;
    for (std::size_t i = 8; i + 8 < n; i += 8) {
        if (word(a + i) != word(b + i)) return false;
    }
    return true;
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The whitespace that "%d" skips in the C locale.
bool is_c_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::int32_t code_of_words_in_line(const Key& key, std::string_view line) {
    for (const Word& word : key.words) {
        if (contains(line, word.text)) return word.code;
    }
    return key.fallback;
}

std::int32_t code_of_exact_word(const Key& key, std::string_view value) {
    for (const Word& word : key.words) {
        if (value == word.text) return word.code;
    }
    return key.fallback;
}

std::int32_t code_of_first_char(const Key& key, std::string_view value) {
    for (const Word& word : key.words) {
        if (!value.empty() && value.front() == word.text.front()) return word.code;
    }
    return key.fallback;
}

void store_number(std::int32_t& field, std::string_view value) {
    if (const auto number = parse_number(value)) field = *number;
}

void store_cheat(RomEntry& entry, std::string_view line) {
    const std::size_t cheat = line.find(kKeys.back().text);
    if (cheat == std::string_view::npos) return;
    const std::size_t equals = line.find('=', cheat + kKeys.back().text.size());
    // Without an "=" there is no value to keep, so the line is not a cheat at all.
    if (equals == std::string_view::npos) return;
    if (entry.cheat_count < static_cast<std::int32_t>(kCheatSlots)) {
        entry.cheats[static_cast<std::size_t>(entry.cheat_count)].assign(line.substr(equals + 1));
        ++entry.cheat_count;
    } else {
        ++entry.cheats_dropped;
    }
}

} // namespace

std::optional<std::int32_t> parse_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digits = i;
    // One past the largest magnitude, so the loop can stop counting without overflowing.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (magnitude < kLimit) magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (i == digits) return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

KeyScan scan_keys(std::string_view line, EqualsMarks equals) {
    KeyScan scan;
    const char* const text = line.data();
    const std::size_t end = equals.first + line.size();
    for (std::size_t word = equals.first / kMarkBlock; word * kMarkBlock < end; ++word) {
        std::uint64_t bits = equals.words[word];
        if (word == equals.first / kMarkBlock)
            bits &= ~std::uint64_t{0} << (equals.first % kMarkBlock);
        if ((word + 1) * kMarkBlock > end) bits &= (std::uint64_t{1} << (end % kMarkBlock)) - 1;
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t eq =
                word * kMarkBlock + static_cast<std::size_t>(std::countr_zero(bits)) - equals.first;
            if (eq + 1 < kShortestKey) continue;
            std::uint32_t candidates = ~std::uint32_t{0};
            for (std::size_t d = 0; d < kTailDepth; ++d) {
                candidates &= kTailMasks[d][static_cast<unsigned char>(text[eq - 1 - d])];
            }
            while (candidates != 0) {
                const auto k = static_cast<std::size_t>(std::countr_zero(candidates));
                candidates &= candidates - 1;
                const std::string_view key = kKeys[k].text;
                if (eq + 1 < key.size()) continue;
                const std::size_t start = eq + 1 - key.size();
                if (!same_bytes(text + start, key.data(), key.size() - 1)) continue;
                // Scanning left to right, the first hit of a key is its first occurrence.
                if (k < scan.key) {
                    scan.key = k;
                    scan.start = start;
                }
                if (start >= 2 && text[start - 2] == '/' && text[start - 1] == '/') {
                    scan.commented = true;
                }
            }
        }
    }
    return scan;
}

KeyScan scan_keys(std::string_view line) {
    // A copy in whole blocks, marked here, so the scan never reads past the caller's bytes.
    constexpr std::size_t kBlocks = kTextSize / kMarkBlock;
    alignas(kMarkBlock) std::array<char, kTextSize> padded{};
    std::array<std::uint64_t, kBlocks> breaks{};
    std::array<std::uint64_t, kBlocks> equals{};
    const std::size_t size = line.size() < kTextSize ? line.size() : kTextSize;
    line.copy(padded.data(), size);
    mark_blocks(padded.data(), (size + kMarkBlock - 1) / kMarkBlock,
                {breaks.data(), equals.data()});
    return scan_keys({padded.data(), size}, EqualsMarks{equals.data(), 0});
}

void apply_line(RomEntry& entry, std::string_view line, const KeyScan& scan) {
    if (scan.key == kNoKey) {
        store_cheat(entry, line);
        return;
    }
    const Key& key = kKeys[scan.key];
    const std::string_view value = line.substr(scan.start + key.text.size());
    switch (key.kind) {
    case Kind::Text:
        (entry.*key.text_field).assign(value);
        break;
    case Kind::WordsInLine:
        entry.*key.int_field = code_of_words_in_line(key, line);
        break;
    case Kind::FirstChar:
        entry.*key.int_field = code_of_first_char(key, value);
        break;
    case Kind::ExactWord:
        entry.*key.int_field = code_of_exact_word(key, value);
        break;
    case Kind::WordOrNumber:
        if (value == key.words.front().text) {
            entry.*key.int_field = key.words.front().code;
        } else {
            store_number(entry.*key.int_field, value);
        }
        break;
    case Kind::Number:
        store_number(entry.*key.int_field, value);
        break;
    case Kind::Cheat:
        break; // cheats have no "=" key; they are handled above
    }
}

void decode_entry_line(RomEntry& entry, std::string_view line) {
    apply_line(entry, line, scan_keys(line));
}

} // namespace brindle
