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

// Every "=" key is told from the others by its length and its first character, both taken
// five bits wide, so a line that starts with a key finds it with one look into this table.
constexpr std::uint8_t kNoStartKey = 0xFF;
struct StartKeys {
    std::array<std::array<std::uint8_t, 32>, 32> key{};
    bool unique = true;
};
constexpr StartKeys kStartKeys = [] {
    StartKeys table;
    for (auto& row : table.key) row.fill(kNoStartKey);
    for (std::size_t k = 0; k < kAssignKeys; ++k) {
        const std::string_view key = kKeys[k].text;
        std::uint8_t& slot = table.key[key.size() % 32][static_cast<unsigned char>(key[0]) % 32];
        if (slot != kNoStartKey) table.unique = false;
        slot = static_cast<std::uint8_t>(k);
    }
    return table;
}();
static_assert(kStartKeys.unique);

// With no key the tail of another, a key that ends at the only "=" of a line is the only key
// in it, which is what lets that key be taken at one look.
static_assert([] {
    for (std::size_t a = 0; a < kAssignKeys; ++a) {
        for (std::size_t b = 0; b < kAssignKeys; ++b) {
            if (a != b && kKeys[a].text.ends_with(kKeys[b].text)) return false;
        }
    }
    return true;
}());

// A key's value is matched against its words alone when the key starts the line: that needs
// no word inside the key, and no word inside a later one of its row, where the first in the
// row would win.
static_assert([] {
    for (const Key& key : kKeys) {
        for (std::size_t i = 0; i < key.words.size(); ++i) {
            if (key.text.find(key.words[i].text) != std::string_view::npos) return false;
            for (std::size_t j = i + 1; j < key.words.size(); ++j) {
                if (key.words[j].text.find(key.words[i].text) != std::string_view::npos)
                    return false;
            }
        }
    }
    return true;
}());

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

// A word of a vocabulary as a few machine words, with a mask for the bytes it has, so that a
// value can be compared with it without a loop over its bytes: the value's line is followed by
// padding, so its first kWordBytes bytes can always be read.
constexpr std::size_t kWordBytes = 32;
static_assert(kWordBytes <= kLinePadding);
struct WordBlock {
    std::array<std::uint64_t, kWordBytes / 8> bytes{};
    std::array<std::uint64_t, kWordBytes / 8> mask{};
};

// Where byte i of a machine word loaded from memory sits.
constexpr unsigned shift_of(std::size_t i) {
    const auto in_word = static_cast<unsigned>(i % 8);
    return 8 * (std::endian::native == std::endian::little ? in_word : 7 - in_word);
}

constexpr WordBlock block_of(std::string_view word) {
    WordBlock block;
    for (std::size_t i = 0; i < word.size(); ++i) {
        block.bytes[i / 8] |= std::uint64_t{static_cast<unsigned char>(word[i])} << shift_of(i);
        block.mask[i / 8] |= std::uint64_t{0xFF} << shift_of(i);
    }
    return block;
}

constexpr std::size_t kMostWords = 7;
constexpr auto kWordBlocks = [] {
    std::array<std::array<WordBlock, kMostWords>, kKeys.size()> blocks{};
    for (std::size_t k = 0; k != kKeys.size(); ++k) {
        for (std::size_t i = 0; i != kKeys[k].words.size(); ++i) {
            blocks[k][i] = block_of(kKeys[k].words[i].text);
        }
    }
    return blocks;
}();
static_assert([] {
    for (const Key& key : kKeys) {
        if (key.words.size() > kMostWords) return false;
        for (const Word& word : key.words) {
            if (word.text.size() > kWordBytes) return false;
        }
    }
    return true;
}());

// The value equal to word i of key k; the value is followed by at least kWordBytes readable
// bytes.
bool same_word(std::string_view value, std::size_t k, std::size_t i) {
    if (value.size() != kKeys[k].words[i].text.size()) return false;
    const WordBlock& block = kWordBlocks[k][i];
    std::uint64_t differ = 0;
    for (std::size_t w = 0; w < block.bytes.size(); ++w) {
        std::uint64_t part;
        std::memcpy(&part, value.data() + 8 * w, sizeof part);
        differ |= (part ^ block.bytes[w]) & block.mask[w];
    }
    return differ == 0;
}

// The helpers of apply() are inlined into both of its forms, as they were into one: a call for
// each line would cost more than the code it calls.
[[gnu::always_inline]] inline std::int32_t
code_of_words_in_line(std::size_t k, std::string_view line, std::size_t start) {
    const Key& key = kKeys[k];
    const std::string_view value = line.substr(start + key.text.size());
    if (start == 0) {
        for (std::size_t i = 0; i < key.words.size(); ++i) {
            if (same_word(value, k, i)) return key.words[i].code;
        }
    }
    for (const Word& word : key.words) {
        if (contains(line, word.text)) return word.code;
    }
    return key.fallback;
}

[[gnu::always_inline]] inline std::int32_t code_of_exact_word(std::size_t k,
                                                              std::string_view value) {
    const Key& key = kKeys[k];
    for (std::size_t i = 0; i < key.words.size(); ++i) {
        if (same_word(value, k, i)) return key.words[i].code;
    }
    return key.fallback;
}

std::int32_t code_of_first_char(const Key& key, std::string_view value) {
    for (const Word& word : key.words) {
        if (!value.empty() && value.front() == word.text.front()) return word.code;
    }
    return key.fallback;
}

[[gnu::always_inline]] inline LineEvent store_number(std::int32_t& field, std::string_view value) {
    const auto number = parse_number(value);
    if (!number) return LineEvent::NotNumber;
    field = *number;
    return LineEvent::Setting;
}

[[gnu::always_inline]] inline LineEvent store_cheat(RomEntry& entry, std::string_view line) {
    constexpr std::string_view kCheat = kKeys.back().text;
    // Cheat lines start with the word, which spares the search in nearly every one.
    const std::size_t cheat = line.starts_with(kCheat) ? 0 : line.find(kCheat);
    if (cheat == std::string_view::npos) return LineEvent::NoKey;
    std::size_t equals = cheat + kCheat.size();
    while (equals < line.size() && line[equals] != '=') ++equals;
    // Without an "=" there is no value to keep, so the line is not a cheat at all.
    if (equals == line.size()) return LineEvent::NoKey;
    if (entry.cheat_count < static_cast<std::int32_t>(kCheatSlots)) {
        entry.cheats[static_cast<std::size_t>(entry.cheat_count)].assign_padded(
            line.substr(equals + 1));
        ++entry.cheat_count;
        return LineEvent::Cheat;
    }
    ++entry.cheats_dropped;
    return LineEvent::CheatDropped;
}

constexpr std::string_view kNo = "No";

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

namespace {

// The keys whose last characters before it match those before the "=" at `eq` (at least
// kShortestKey - 1 characters into the line).
std::uint32_t candidates_at(const char* text, std::size_t eq) {
    std::uint32_t candidates = ~std::uint32_t{0};
    for (std::size_t d = 0; d < kTailDepth; ++d) {
        candidates &= kTailMasks[d][static_cast<unsigned char>(text[eq - 1 - d])];
    }
    return candidates;
}

// Every "=" of the line, left to right, with the keys that can end at each.
KeyScan scan_every_equals(std::string_view line, EqualsMarks equals) {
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
            for (std::uint32_t candidates = candidates_at(text, eq); candidates != 0;) {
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

} // namespace

KeyScan scan_keys(std::string_view line, EqualsMarks equals) {
    if (line.size() <= kMarkBlock) {
        // The marks of the line's bytes in one word; the word after the line's first is always
        // there to read.
        const std::size_t word = equals.first / kMarkBlock;
        const std::size_t shift = equals.first % kMarkBlock;
        std::uint64_t bits = equals.words[word] >> shift;
        if (shift != 0) bits |= equals.words[word + 1] << (kMarkBlock - shift);
        if (line.size() < kMarkBlock) bits &= (std::uint64_t{1} << line.size()) - 1;
        if (bits == 0) return {};
        // Most setting lines are one key at the start and a value without "=".
        if ((bits & (bits - 1)) == 0) {
            const auto eq = static_cast<std::size_t>(std::countr_zero(bits));
            const std::uint8_t k =
                kStartKeys.key[(eq + 1) % 32][static_cast<unsigned char>(line[0]) % 32];
            if (k != kNoStartKey && kKeys[k].text.size() == eq + 1 &&
                same_bytes(line.data(), kKeys[k].text.data(), eq)) {
                return {k, 0, false};
            }
            // A cheat line, or a setting with no key: nothing ends at its only "=".
            if (eq + 1 < kShortestKey || (candidates_at(line.data(), eq) == 0)) return {};
        }
    }
    return scan_every_equals(line, equals);
}

namespace {

// A copy of a line in whole marked blocks with padding behind it, as the reader hands lines
// out, for callers whose bytes may end right after the line.
struct PaddedLine {
    static constexpr std::size_t kBytes = kTextSize + kLinePadding;
    explicit PaddedLine(std::string_view text) {
        const std::size_t size = text.size() < kTextSize ? text.size() : kTextSize;
        text.copy(bytes.data(), size);
        // Only the padding is set: the bytes after it, and the marks after the line's, are
        // never read.
        std::memset(bytes.data() + size, 0, kLinePadding);
        const std::size_t blocks = (size + kMarkBlock - 1) / kMarkBlock;
        mark_blocks(bytes.data(), blocks, {breaks.data(), equals.data()});
        line = {bytes.data(), size};
    }
    alignas(kMarkBlock) std::array<char, kBytes> bytes;
    std::array<std::uint64_t, kBytes / kMarkBlock> breaks;
    std::array<std::uint64_t, kBytes / kMarkBlock> equals;
    std::string_view line;
};

} // namespace

KeyScan scan_keys(std::string_view line) {
    const PaddedLine padded(line);
    return scan_keys(padded.line, {padded.equals.data(), 0});
}

namespace {

// With kReport, a value that its key cannot read is told apart too, at a small cost per line
// that a run without warnings does not pay.
template <bool kReport>
LineEvent apply(RomEntry& entry, std::string_view line, const KeyScan& scan) {
    if (scan.key == kNoKey) return store_cheat(entry, line);
    const Key& key = kKeys[scan.key];
    const std::string_view value = line.substr(scan.start + key.text.size());
    switch (key.kind) {
    case Kind::Text:
        (entry.*key.text_field).assign_padded(value);
        break;
    case Kind::WordsInLine:
        entry.*key.int_field = code_of_words_in_line(scan.key, line, scan.start);
        break;
    case Kind::FirstChar:
        entry.*key.int_field = code_of_first_char(key, value);
        break;
    case Kind::ExactWord: {
        const std::int32_t code = code_of_exact_word(scan.key, value);
        entry.*key.int_field = code;
        // Only the flags read "Yes" or "No"; any other word of theirs is a misreading.
        if (kReport && code == key.fallback && key.words.data() == kYesWords && value != kNo) {
            return LineEvent::NotYesNo;
        }
        break;
    }
    case Kind::WordOrNumber:
        if (same_word(value, scan.key, 0)) {
            entry.*key.int_field = key.words.front().code;
            break;
        }
        [[fallthrough]];
    case Kind::Number: {
        const LineEvent event = store_number(entry.*key.int_field, value);
        if (kReport) return event;
        break;
    }
    case Kind::Cheat:
        break; // cheats have no "=" key; they are handled above
    }
    return LineEvent::Setting;
}

} // namespace

LineEvent apply_line(RomEntry& entry, std::string_view line, const KeyScan& scan) {
    return apply<false>(entry, line, scan);
}

LineEvent apply_line_reporting(RomEntry& entry, std::string_view line, const KeyScan& scan) {
    return apply<true>(entry, line, scan);
}

LineEvent decode_entry_line(RomEntry& entry, std::string_view line) {
    const PaddedLine padded(line);
    return apply_line_reporting(entry, padded.line,
                                scan_keys(padded.line, {padded.equals.data(), 0}));
}

} // namespace brindle
