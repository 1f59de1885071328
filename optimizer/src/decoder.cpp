#include "brindle/decoder.hpp"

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

// Offset of the first "=" at or after `from`, or the size of the text. Most lines hold one "="
// a few bytes in, so eight bytes a step beats a library call per line.
std::size_t find_equals(std::string_view text, std::size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + i, 8);
            w ^= ones * '=';
            const std::uint64_t hits = (w - ones) & ~w & highs;
            if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        }
    }
    while (i < text.size() && text[i] != '=') ++i;
    return i;
}

// Equality of n bytes, n below 32, without a library call for these short keys.
bool same_bytes(const char* a, const char* b, std::size_t n) {
    std::uint64_t x;
    std::uint64_t y;
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n > 0; --n) {
        if (*a++ != *b++) return false;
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

KeyScan scan_keys(std::string_view line) {
    KeyScan scan;
    const char* const text = line.data();
    for (std::size_t eq = find_equals(line, 0); eq < line.size(); eq = find_equals(line, eq + 1)) {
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
    return scan;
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
