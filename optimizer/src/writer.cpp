#include "brindle/writer.hpp"

#include "brindle/decoder.hpp"

#include <array>
#include <span>

namespace brindle {
namespace {

// How one canonical line is formed from the record.
enum class Form : std::uint8_t {
    Section,       // the header line as read
    Text,          // label and text, always
    TextOrUnknown, // label and text, "Unknown" when the text is empty
    TextIfSet,     // label and text, no line when the text is empty
    Choice,        // label and the word of the code, `other` for every other code
    CounterFactor, // "Default" for 0 and Unset, the number above 0, no line below -1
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

std::string_view word_of(const Row& row, std::int32_t code) {
    for (const Word& word : row.words) {
        if (word.code == code) return word.text;
    }
    return row.other;
}

void write_row(Output& out, const Row& row, const RomEntry& entry) {
    switch (row.form) {
    case Form::Section:
        out.line(entry.section.view());
        return;
    case Form::Text:
        out.put(row.label);
        out.line((entry.*row.text).view());
        return;
    case Form::TextOrUnknown: {
        const Text& text = entry.*row.text;
        out.put(row.label);
        out.line(text.empty() ? std::string_view{"Unknown"} : text.view());
        return;
    }
    case Form::TextIfSet:
        if ((entry.*row.text).empty()) return;
        out.put(row.label);
        out.line((entry.*row.text).view());
        return;
    case Form::Choice:
        out.put(row.label);
        out.line(word_of(row, entry.*row.number));
        return;
    case Form::CounterFactor: {
        const std::int32_t value = entry.*row.number;
        if (value < Unset) return;
        out.put(row.label);
        if (value > 0) {
            out.put_number(value);
            out.end_line();
        } else {
            out.line("Default");
        }
        return;
    }
    case Form::YesOrNo: {
        const std::int32_t value = entry.*row.number;
        out.put(row.label);
        out.line(value == 1 || value == Unset ? "Yes" : "No");
        return;
    }
    case Form::WordIfOne:
        if (entry.*row.number != 1) return;
        out.put(row.label);
        out.line(row.other);
        return;
    case Form::NumberIf:
        if (!row.when(entry.*row.number)) return;
        out.put(row.label);
        out.put_number(entry.*row.number);
        out.end_line();
        return;
    case Form::Cheats:
        for (std::size_t slot = 0;
             slot < kCheatSlots && slot < static_cast<std::size_t>(entry.cheat_count); ++slot) {
            out.put(row.label);
            out.put_number(static_cast<std::int64_t>(slot));
            out.put("=");
            out.line(entry.cheats[slot].view());
        }
        return;
    case Form::End:
        out.end_line();
        return;
    }
}

} // namespace

void write_entry(Output& output, const RomEntry& entry) {
    for (const Row& row : kRows) write_row(output, row, entry);
}

} // namespace brindle
