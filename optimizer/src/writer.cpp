#include "brindle/writer.hpp"

#include "brindle/decoder.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <span>
#include <utility>

namespace brindle {
namespace {

// How one canonical line is formed from the record.
enum class Form : std::uint8_t {
    Section,       // the header line as read
    Text,          // label and text, always
    TextOrUnknown, // label and text, "Unknown" when the text is empty
    TextIfSet,     // label and text, no line when the text is empty
    Choice,        // label and the word of the code, `other` for every other code
    CounterFactor, // the number above 0, else "Default", as a second run would read no line
    YesOrNo,       // "Yes" for 1 and Unset, "No" for anything else
    WordIfOne,     // label and `other` when the value is 1, else no line
    NumberIf,      // label and the number when `when` holds, else no line
    Cheats,        // one "Cheat<slot>=" line per used slot
    End,           // the empty line that closes the entry
};

struct Row {
    Form form;
    std::string_view label = {};
    Text RomEntry::*text = nullptr;
    std::int32_t RomEntry::*number = nullptr;
    std::span<const Word> words = {};
    std::string_view other = {};
    bool (*when)(std::int32_t) = nullptr;
};

constexpr bool above_one(std::int32_t v) {
    return v > 1;
}
constexpr bool is_one(std::int32_t v) {
    return v == 1;
}
constexpr bool is_zero(std::int32_t v) {
    return v == 0;
}
constexpr bool is_set(std::int32_t v) {
    return v != Unset;
}
constexpr bool not_negative(std::int32_t v) {
    return v >= 0;
}

// The canonical order and form of an entry; the words are the decoder's own vocabularies.
constexpr std::array kRows{
    Row{Form::Section},
    Row{Form::Text, "Good Name=", &RomEntry::good_name},
    Row{Form::Text, "Internal Name=", &RomEntry::internal_name},
    Row{Form::Choice, "RDRAM Size=", nullptr, &RomEntry::rdram_size, kRdramWords, "Default"},
    Row{Form::CounterFactor, "Counter Factor=", nullptr, &RomEntry::counter_factor},
    Row{Form::Choice, "Save Type=", nullptr, &RomEntry::save_type, kSaveWords, "First Save Type"},
    Row{Form::Choice, "CPU Type=", nullptr, &RomEntry::cpu_type, kCpuWords, "Default"},
    Row{Form::Choice, "Self-modifying code Method=", nullptr, &RomEntry::smc_method, kSmcWords,
        "Default"},
    Row{Form::YesOrNo, "Reg Cache=", nullptr, &RomEntry::reg_cache},
    Row{Form::YesOrNo, "Use TLB=", nullptr, &RomEntry::use_tlb},
    Row{Form::WordIfOne, "Delay SI=", nullptr, &RomEntry::delay_si, {}, "Yes"},
    Row{Form::WordIfOne, "Audio Signal=", nullptr, &RomEntry::audio_signal, {}, "Yes"},
    Row{Form::WordIfOne, "SP Hack=", nullptr, &RomEntry::sp_hack, {}, "Yes"},
    Row{Form::WordIfOne, "Use Large Buffer=", nullptr, &RomEntry::large_buffer, {}, "Yes"},
    Row{Form::Choice, "Linking=", nullptr, &RomEntry::linking, kLinkingWords, "Global"},
    Row{Form::TextOrUnknown, "Status=", &RomEntry::status},
    Row{Form::TextIfSet, "Core Note=", &RomEntry::core_note},
    Row{Form::TextIfSet, "Plugin Note=", &RomEntry::plugin_note},
    Row{Form::NumberIf, "Clear Frame=", nullptr, &RomEntry::clear_frame, {}, {}, above_one},
    Row{Form::NumberIf, "Self Texture=", nullptr, &RomEntry::self_texture, {}, {}, is_one},
    Row{Form::NumberIf,
        "Primary Frame Buffer=",
        nullptr,
        &RomEntry::primary_frame_buffer,
        {},
        {},
        is_one},
    Row{Form::NumberIf, "Resolution Width=", nullptr, &RomEntry::resolution_width, {}, {}, is_set},
    Row{Form::NumberIf,
        "Resolution Height=",
        nullptr,
        &RomEntry::resolution_height,
        {},
        {},
        is_set},
    Row{Form::NumberIf, "Culling=", nullptr, &RomEntry::culling, {}, {}, is_zero},
    Row{Form::NumberIf, "Emulate Clear=", nullptr, &RomEntry::emulate_clear, {}, {}, is_one},
    Row{Form::WordIfOne,
        "Geometry Pipeline=",
        nullptr,
        &RomEntry::geometry_pipeline,
        {},
        "Internal"},
    Row{Form::NumberIf, "Microcode=", nullptr, &RomEntry::microcode, {}, {}, not_negative},
    Row{Form::Cheats, "Cheat"},
    Row{Form::End},
};
static_assert(kRows.size() == 29);

constexpr std::string_view word_of(const Row& row, std::int32_t code) {
    for (const Word& word : row.words) {
        if (word.code == code) return word.text;
    }
    return row.other;
}

// A line, or the start of one, known when the program is built. It is copied as one block of
// kFixedBytes, of which the first `size` count, which costs less than a copy of its exact size.
constexpr std::size_t kFixedBytes = 48;
static_assert(kFixedBytes <= Output::kSlack);
struct Fixed {
    std::array<char, kFixedBytes> bytes{};
    std::size_t size = 0;
};

constexpr Fixed fixed(std::string_view head, std::string_view tail = {}) {
    Fixed line;
    for (const char c : head) line.bytes[line.size++] = c;
    for (const char c : tail) line.bytes[line.size++] = c;
    return line;
}

// Codes of a Choice row at and above the last one all write the row's `other` word.
constexpr std::size_t kChoiceCodes = 8;

// The fixed parts of one row: the line for each code of a Choice row, the label and its
// alternatives for the other forms, the label with its slot number for each cheat.
struct RowLines {
    std::array<Fixed, kCheatSlots> lines{};
};

constexpr RowLines lines_of(const Row& row) {
    RowLines out;
    switch (row.form) {
    case Form::Choice:
        for (std::size_t code = 0; code < kChoiceCodes; ++code) {
            out.lines[code] = fixed(row.label, word_of(row, static_cast<std::int32_t>(code)));
        }
        break;
    case Form::CounterFactor:
        out.lines[0] = fixed(row.label, "Default");
        out.lines[1] = fixed(row.label);
        break;
    case Form::YesOrNo:
        out.lines[0] = fixed(row.label, "Yes");
        out.lines[1] = fixed(row.label, "No");
        break;
    case Form::WordIfOne:
        out.lines[0] = fixed(row.label, row.other);
        break;
    case Form::TextOrUnknown:
        out.lines[0] = fixed(row.label);
        out.lines[1] = fixed(row.label, "Unknown");
        break;
    case Form::Text:
    case Form::TextIfSet:
    case Form::NumberIf:
        out.lines[0] = fixed(row.label);
        break;
    case Form::Cheats:
        for (std::size_t slot = 0; slot < kCheatSlots; ++slot) {
            const std::array<char, 2> number{static_cast<char>('0' + slot), '='};
            out.lines[slot] = fixed(row.label, {number.data(), number.size()});
        }
        break;
    case Form::Section:
    case Form::End:
        break;
    }
    return out;
}

constexpr auto kLines = [] {
    std::array<RowLines, kRows.size()> all{};
    for (std::size_t i = 0; i != kRows.size(); ++i) all[i] = lines_of(kRows[i]);
    return all;
}();

static_assert([] {
    for (const Row& row : kRows) {
        for (const Word& word : row.words) {
            if (word.code < 0 || static_cast<std::size_t>(word.code) >= kChoiceCodes - 1)
                return false;
        }
    }
    return kCheatSlots <= 10; // one digit per slot number
}());

// Writes straight into a stretch that the Output has reserved; texts are copied in blocks of
// kTextBlock bytes, which the slack behind the stretch and the size of a Text allow.
constexpr std::size_t kTextBlock = 32;
static_assert(kTextSize % kTextBlock == 0 && kTextBlock <= Output::kSlack);

class Cursor {
public:
    Cursor(char* at, const Output& output)
        : at_(at), line_end_(output.line_end_block()), line_end_size_(output.line_end_size()) {}

    void fixed(const Fixed& line) {
        std::memcpy(at_, line.bytes.data(), kFixedBytes);
        at_ += line.size;
    }
    void text(const Text& text) {
        const char* const from = text.data();
        for (std::size_t i = 0; i < text.size(); i += kTextBlock) {
            std::memcpy(at_ + i, from + i, kTextBlock);
        }
        at_ += text.size();
    }
    void number(std::int32_t value) { at_ = std::to_chars(at_, at_ + kNumberBytes, value).ptr; }
    void end() {
        std::memcpy(at_, line_end_, Output::kLineEndBlock);
        at_ += line_end_size_;
    }
    const char* at() const { return at_; }

    static constexpr std::size_t kNumberBytes = 11; // "-2147483648"

private:
    char* at_;
    const char* line_end_;
    std::size_t line_end_size_;
};

// Room for one entry: its texts, and every row at its longest with the block copies' slack.
constexpr std::size_t kRowBytes = kFixedBytes + Cursor::kNumberBytes + Output::kLineEndBlock;
std::size_t room_for(const RomEntry& entry) {
    std::size_t texts = entry.section.size() + entry.good_name.size() + entry.internal_name.size() +
                        entry.status.size() + entry.core_note.size() + entry.plugin_note.size();
    for (const Text& cheat : entry.cheats) texts += cheat.size();
    return texts + (kRows.size() + kCheatSlots) * kRowBytes;
}
static_assert((6 + kCheatSlots) * kTextSize + (kRows.size() + kCheatSlots) * kRowBytes <=
              Output::kMaxReserve);

// One row, picked when the program is built, so that the entry is written by straight code.
template <std::size_t I>
void write_row(Cursor& out, const RomEntry& entry) {
    constexpr const Row& row = kRows[I];
    constexpr const RowLines& fixed = kLines[I];
    if constexpr (row.form == Form::Section) {
        out.text(entry.section);
        out.end();
    } else if constexpr (row.form == Form::Text) {
        out.fixed(fixed.lines[0]);
        out.text(entry.*row.text);
        out.end();
    } else if constexpr (row.form == Form::TextOrUnknown) {
        const Text& text = entry.*row.text;
        if (text.empty()) {
            out.fixed(fixed.lines[1]);
        } else {
            out.fixed(fixed.lines[0]);
            out.text(text);
        }
        out.end();
    } else if constexpr (row.form == Form::TextIfSet) {
        const Text& text = entry.*row.text;
        if (text.empty()) return;
        out.fixed(fixed.lines[0]);
        out.text(text);
        out.end();
    } else if constexpr (row.form == Form::Choice) {
        const auto code = static_cast<std::uint32_t>(entry.*row.number);
        out.fixed(fixed.lines[code < kChoiceCodes ? code : kChoiceCodes - 1]);
        out.end();
    } else if constexpr (row.form == Form::CounterFactor) {
        const std::int32_t value = entry.*row.number;
        if (value > 0) {
            out.fixed(fixed.lines[1]);
            out.number(value);
        } else {
            out.fixed(fixed.lines[0]);
        }
        out.end();
    } else if constexpr (row.form == Form::YesOrNo) {
        const std::int32_t value = entry.*row.number;
        out.fixed(fixed.lines[value == 1 || value == Unset ? 0 : 1]);
        out.end();
    } else if constexpr (row.form == Form::WordIfOne) {
        if (entry.*row.number != 1) return;
        out.fixed(fixed.lines[0]);
        out.end();
    } else if constexpr (row.form == Form::NumberIf) {
        const std::int32_t value = entry.*row.number;
        if (!row.when(value)) return;
        out.fixed(fixed.lines[0]);
        out.number(value);
        out.end();
    } else if constexpr (row.form == Form::Cheats) {
        const std::size_t count =
            entry.cheat_count < 0 ? 0 : static_cast<std::size_t>(entry.cheat_count);
        for (std::size_t slot = 0; slot < kCheatSlots && slot < count; ++slot) {
            out.fixed(fixed.lines[slot]);
            out.text(entry.cheats[slot]);
            out.end();
        }
    } else {
        static_assert(row.form == Form::End);
        out.end();
    }
}

template <std::size_t... I>
void write_rows(Cursor& out, const RomEntry& entry, std::index_sequence<I...>) {
    (write_row<I>(out, entry), ...);
}

} // namespace

void write_entry(Output& output, const RomEntry& entry) {
    Cursor out(output.reserve(room_for(entry)), output);
    write_rows(out, entry, std::make_index_sequence<kRows.size()>{});
    output.commit(out.at());
}

} // namespace brindle
