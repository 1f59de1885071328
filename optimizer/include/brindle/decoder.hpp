#pragma once

#include "brindle/line_reader.hpp"
#include "brindle/rom_entry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brindle {

// One word of a setting's vocabulary and the code it stands for.
struct Word {
    std::string_view text;
    std::int32_t code;
};

// How the value of a key is turned into its field.
enum class Kind : std::uint8_t {
    Text,         // the whole value
    WordsInLine,  // the first listed word found anywhere in the line, else the fallback
    FirstChar,    // the first character of the value against one-character words
    ExactWord,    // the whole value equal to a word, else the fallback
    WordOrNumber, // the whole value equal to a word, else a decimal number
    Number,       // a decimal number; no number leaves the field as it was
    Cheat,        // the text after the first "=" that follows the key, into the next slot
};

struct Key {
    std::string_view text;
    Kind kind;
    Text RomEntry::*text_field = nullptr;
    std::int32_t RomEntry::*int_field = nullptr;
    std::span<const Word> words = {};
    std::int32_t fallback = 0;
};

inline constexpr Word kCpuWords[] = {{"Recompiler", 0}, {"Interpreter", 1}};
// Longer words come before the shorter words they contain.
inline constexpr Word kSmcWords[] = {
    {"None", 0},  {"Check Memory & cache", 4}, {"Check Memory Advance", 6}, {"Check Memory", 3},
    {"Cache", 1}, {"Protected Memory", 2},     {"Change Memory", 5}};
inline constexpr Word kRdramWords[] = {{"4", 0}, {"8", 1}};
inline constexpr Word kLinkingWords[] = {{"Off", 0}, {"On", 1}};
inline constexpr Word kSaveWords[] = {
    {"4kbit Eeprom", 0}, {"16kbit Eeprom", 1}, {"Sram", 2}, {"FlashRam", 3}};
inline constexpr Word kCounterWords[] = {{"Default", 0}};
inline constexpr Word kYesWords[] = {{"Yes", 1}};
inline constexpr Word kPipelineWords[] = {{"Internal", 1}};

// The keys in the order they are tried: the first key found anywhere in a line decides.
inline constexpr std::array kKeys{
    Key{"Good Name=", Kind::Text, &RomEntry::good_name},
    Key{"Internal Name=", Kind::Text, &RomEntry::internal_name},
    Key{"CPU Type=", Kind::WordsInLine, nullptr, &RomEntry::cpu_type, kCpuWords, 2},
    Key{"Self-modifying code Method=", Kind::WordsInLine, nullptr, &RomEntry::smc_method, kSmcWords,
        7},
    Key{"RDRAM Size=", Kind::FirstChar, nullptr, &RomEntry::rdram_size, kRdramWords, 2},
    Key{"Linking=", Kind::ExactWord, nullptr, &RomEntry::linking, kLinkingWords, 2},
    Key{"Save Type=", Kind::WordsInLine, nullptr, &RomEntry::save_type, kSaveWords, 4},
    Key{"Counter Factor=", Kind::WordOrNumber, nullptr, &RomEntry::counter_factor, kCounterWords},
    Key{"Use Large Buffer=", Kind::ExactWord, nullptr, &RomEntry::large_buffer, kYesWords, 0},
    Key{"Use TLB=", Kind::ExactWord, nullptr, &RomEntry::use_tlb, kYesWords, 0},
    Key{"Reg Cache=", Kind::ExactWord, nullptr, &RomEntry::reg_cache, kYesWords, 0},
    Key{"Delay SI=", Kind::ExactWord, nullptr, &RomEntry::delay_si, kYesWords, 0},
    Key{"SP Hack=", Kind::ExactWord, nullptr, &RomEntry::sp_hack, kYesWords, 0},
    Key{"Audio Signal=", Kind::ExactWord, nullptr, &RomEntry::audio_signal, kYesWords, 0},
    Key{"Status=", Kind::Text, &RomEntry::status},
    Key{"Core Note=", Kind::Text, &RomEntry::core_note},
    Key{"Plugin Note=", Kind::Text, &RomEntry::plugin_note},
    Key{"Resolution Width=", Kind::Number, nullptr, &RomEntry::resolution_width},
    Key{"Resolution Height=", Kind::Number, nullptr, &RomEntry::resolution_height},
    Key{"Clear Frame=", Kind::Number, nullptr, &RomEntry::clear_frame},
    Key{"Self Texture=", Kind::Number, nullptr, &RomEntry::self_texture},
    Key{"Primary Frame Buffer=", Kind::Number, nullptr, &RomEntry::primary_frame_buffer},
    Key{"Emulate Clear=", Kind::Number, nullptr, &RomEntry::emulate_clear},
    Key{"Culling=", Kind::Number, nullptr, &RomEntry::culling},
    Key{"Microcode=", Kind::Number, nullptr, &RomEntry::microcode},
    Key{"Geometry Pipeline=", Kind::ExactWord, nullptr, &RomEntry::geometry_pipeline,
        kPipelineWords, 0},
    Key{"Cheat", Kind::Cheat},
};

// Every key but the last ends in "=", which is what lets one pass over a line find them all.
inline constexpr std::size_t kAssignKeys = kKeys.size() - 1;
static_assert(kKeys.size() == 27 && kKeys.back().kind == Kind::Cheat);

// What one pass over a line found: the earliest "=" key of the table that occurs in it (kNoKey
// for none), where its first occurrence starts, and whether any occurrence of any key is
// commented out ("//" right before the key).
inline constexpr std::size_t kNoKey = kKeys.size();
struct KeyScan {
    std::size_t key = kNoKey;
    std::size_t start = 0;
    bool commented = false;
};

// Any line of at most kTextSize characters (a longer one is scanned up to there).
KeyScan scan_keys(std::string_view line);

// The same for a line whose "=" signs are marked already, as those of a LineReader are.
KeyScan scan_keys(std::string_view line, EqualsMarks equals);

// What a line gave the record, as far as a run may report it.
enum class LineEvent : std::uint8_t {
    Setting,      // a known "=" key, its value taken as the key reads values
    Cheat,        // a cheat, in the next free slot
    CheatDropped, // a cheat, but every slot was taken
    NoKey,        // none of the keys, nor a cheat with an "=": the record cannot hold it
    NotYesNo,     // a flag whose value is neither "Yes" nor "No", read as "No"
    NotNumber,    // a number key whose value holds no number that fits: the field stays
};

// The value of the key that a scan found, as it stands in the line.
inline std::string_view value_of(std::string_view line, const KeyScan& scan) {
    return line.substr(scan.start + kKeys[scan.key].text.size());
}

// Stores the setting of one line, using a scan of that same line; the line is followed by at
// least kLinePadding readable bytes, as the lines of a LineReader are. The event tells cheats
// and lines without a key; NotYesNo and NotNumber come only from the reporting form.
LineEvent apply_line(RomEntry& entry, std::string_view line, const KeyScan& scan);
LineEvent apply_line_reporting(RomEntry& entry, std::string_view line, const KeyScan& scan);

// Recognises one setting line and changes at most one setting (or one cheat slot), and reports
// what it found.
LineEvent decode_entry_line(RomEntry& entry, std::string_view line);

// A decimal number read as "%d" reads it; nothing when no digit follows, or when the number
// does not fit in 32 signed bits.
std::optional<std::int32_t> parse_number(std::string_view text);

} // namespace brindle
