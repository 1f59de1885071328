/*
 * Feeds single lines of text to the decoder and checks what they leave in a RomEntry, which event
 * they report and how a scan sees commented keys. An entry is reset before its first line and then
 * gathers state from line to line, so tests of one line start from a fresh entry while tests of
 * order and overflow keep using the same one. The tables name the field to check by a pointer to
 * member, which lets one loop cover fields of many keys.
 */
#include "brindle/decoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brindle {
namespace {

// Number fields hold Unset only after reset_entry, and the tables rely on that to tell "nothing
// stored" from a stored 0.
RomEntry fresh() {
    RomEntry entry;
    reset_entry(entry);
    return entry;
}

// Drops the event that decode_entry_line returns; the tests that care about it call the decoder
// themselves.
RomEntry decoded(std::string_view line) {
    RomEntry entry = fresh();
    decode_entry_line(entry, line);
    return entry;
}

// A row is one line, the field it should reach and the value expected there. Where the value is
// Unset, the row shows that the line stored nothing.
struct NumberCase {
    const char* line;
    std::int32_t RomEntry::*field;
    std::int32_t want;
};

// One or more rows for every "=" key that stores a code or a number.
const NumberCase kNumberCases[] = {
    {"CPU Type=Recompiler", &RomEntry::cpu_type, 0},
    {"CPU Type=Interpreter", &RomEntry::cpu_type, 1},
    {"CPU Type=Default", &RomEntry::cpu_type, 2},
    {"CPU Type=Interpreter, Recompiler", &RomEntry::cpu_type, 0},
    {"CPU Type=recompiler", &RomEntry::cpu_type, 2},
    {"Self-modifying code Method=None", &RomEntry::smc_method, 0},
    {"Self-modifying code Method=Cache", &RomEntry::smc_method, 1},
    {"Self-modifying code Method=Protected Memory", &RomEntry::smc_method, 2},
    {"Self-modifying code Method=Check Memory", &RomEntry::smc_method, 3},
    {"Self-modifying code Method=Check Memory & cache", &RomEntry::smc_method, 4},
    {"Self-modifying code Method=Change Memory", &RomEntry::smc_method, 5},
    {"Self-modifying code Method=Check Memory Advance", &RomEntry::smc_method, 6},
    {"Self-modifying code Method=Default", &RomEntry::smc_method, 7},
    {"Self-modifying code Method=Cache None", &RomEntry::smc_method, 0},
    {"RDRAM Size=4", &RomEntry::rdram_size, 0},
    {"RDRAM Size=40", &RomEntry::rdram_size, 0},
    {"RDRAM Size=8MB", &RomEntry::rdram_size, 1},
    {"RDRAM Size=", &RomEntry::rdram_size, 2},
    {"RDRAM Size= 4", &RomEntry::rdram_size, 2},
    {"Linking=Off", &RomEntry::linking, 0},
    {"Linking=On", &RomEntry::linking, 1},
    {"Linking=On ", &RomEntry::linking, 2},
    {"Linking=off", &RomEntry::linking, 2},
    {"Save Type=4kbit Eeprom", &RomEntry::save_type, 0},
    {"Save Type=16kbit Eeprom", &RomEntry::save_type, 1},
    {"Save Type=Sram", &RomEntry::save_type, 2},
    {"Save Type=FlashRam", &RomEntry::save_type, 3},
    {"Save Type=First Save Type", &RomEntry::save_type, 4},
    {"Sram Save Type=Default", &RomEntry::save_type, 2}, // words count before the key too
    {"Counter Factor=Default", &RomEntry::counter_factor, 0},
    {"Counter Factor=2", &RomEntry::counter_factor, 2},
    {"Counter Factor=+03 frames", &RomEntry::counter_factor, 3},
    {"Counter Factor= \t-7", &RomEntry::counter_factor, -7},
    {"Counter Factor=Default ", &RomEntry::counter_factor, Unset},
    {"Counter Factor=fast", &RomEntry::counter_factor, Unset},
    {"Use Large Buffer=Yes", &RomEntry::large_buffer, 1},
    {"Use TLB=Yes", &RomEntry::use_tlb, 1},
    {"Use TLB=No", &RomEntry::use_tlb, 0},
    {"Reg Cache=Yes", &RomEntry::reg_cache, 1},
    {"Reg Cache=yes", &RomEntry::reg_cache, 0},
    {"Delay SI=Yes", &RomEntry::delay_si, 1},
    {"Delay SI=Yes ", &RomEntry::delay_si, 0},
    {"SP Hack=Yes", &RomEntry::sp_hack, 1},
    {"Audio Signal=Yes", &RomEntry::audio_signal, 1},
    {"Audio Signal=", &RomEntry::audio_signal, 0},
    {"Resolution Width=320", &RomEntry::resolution_width, 320},
    {"Resolution Height=-240", &RomEntry::resolution_height, -240},
    {"Clear Frame=2", &RomEntry::clear_frame, 2},
    {"Self Texture=1", &RomEntry::self_texture, 1},
    {"Primary Frame Buffer=1x", &RomEntry::primary_frame_buffer, 1},
    {"Emulate Clear=0", &RomEntry::emulate_clear, 0},
    {"Culling=0", &RomEntry::culling, 0},
    {"Microcode=000000000000042", &RomEntry::microcode, 42},
    {"Geometry Pipeline=Internal", &RomEntry::geometry_pipeline, 1},
    {"Geometry Pipeline=internal", &RomEntry::geometry_pipeline, 0},
    // Numbers that do not fit in 32 signed bits are no number at all.
    {"Microcode=2147483647", &RomEntry::microcode, 2147483647},
    {"Microcode=2147483648", &RomEntry::microcode, Unset},
    {"Microcode=-2147483648", &RomEntry::microcode, -2147483647 - 1},
    {"Microcode=-2147483649", &RomEntry::microcode, Unset},
    {"Microcode=99999999999", &RomEntry::microcode, Unset},
    {"Microcode=-", &RomEntry::microcode, Unset},
    // The first key of the table found anywhere decides, and its value runs to the line's end.
    {"Use TLB=Yes Reg Cache=Yes", &RomEntry::use_tlb, 0},
    {"note: Culling=0", &RomEntry::culling, 0},
};

// Words are matched by the decoder's order, not the line's: "Interpreter, Recompiler" gives 0, the
// code of Recompiler. RDRAM Size looks at the start of its value, so "40" counts as 4 but " 4"
// falls back to 2. Numbers skip leading blanks, a plus sign and zeros and stop at the first other
// character, so "+03 frames" gives 3. Yes/No flags need the exact value: in "Use TLB=Yes Reg
// Cache=Yes" the value is "Yes Reg Cache=Yes", which gives 0.
TEST(Decoder, CodesAndNumbers) {
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(c.line);
        const RomEntry entry = decoded(c.line);
        EXPECT_EQ(entry.*c.field, c.want);
    }
}

struct TextCase {
    const char* line;
    Text RomEntry::*field;
    const char* want;
};

// Values keep their blanks and any further "=" as they are. In "Status=ok Good Name=Zed" Good Name
// wins although Status stands first in the line, and status stays empty; a key that appears twice
// is cut at its first place.
const TextCase kTextCases[] = {
    {"Good Name=Alpha  ", &RomEntry::good_name, "Alpha  "},
    {"Internal Name=ALPHA", &RomEntry::internal_name, "ALPHA"},
    {"Status=Compatible", &RomEntry::status, "Compatible"},
    {"Core Note=a=b", &RomEntry::core_note, "a=b"},
    {"Plugin Note= spaced ", &RomEntry::plugin_note, " spaced "},
    {"junk Status=Issues", &RomEntry::status, "Issues"},
    {"Status=ok Good Name=Zed", &RomEntry::good_name, "Zed"},
    {"Status=ok Good Name=Zed", &RomEntry::status, ""},
    {"Status=a Status=b", &RomEntry::status, "a Status=b"},
};

TEST(Decoder, Texts) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.line);
        const RomEntry entry = decoded(c.line);
        // The view makes this a comparison of characters; the pointer in the row is not compared
        // as an address.
        EXPECT_EQ((entry.*c.field).view(), c.want);
    }
}

// Texts and numbers differ here: an empty text replaces the old one, while a number that cannot be
// read, through having no digits or being too large, leaves the earlier 5 in place.
TEST(Decoder, LaterLinesWinAndUnreadableNumbersKeepTheOldValue) {
    RomEntry entry = fresh();
    decode_entry_line(entry, "Status=first");
    decode_entry_line(entry, "Status=");
    EXPECT_EQ(entry.status.view(), "");
    decode_entry_line(entry, "Clear Frame=5");
    decode_entry_line(entry, "Clear Frame=none");
    EXPECT_EQ(entry.clear_frame, 5);
    decode_entry_line(entry, "Clear Frame=9999999999");
    EXPECT_EQ(entry.clear_frame, 5);
}

// Keys are case-sensitive and need their "=", so "status=x" and a bare "Good Name" match nothing.
// The CPU type must stay Unset, not become 2, the code that an unrecognised value of a known key
// gets.
TEST(Decoder, UnknownLinesChangeNothing) {
    for (const char* line :
         {"Unknown Key=1", "plain text", "Good Name", "status=x", "=", "cheat0=1"}) {
        SCOPED_TRACE(line);
        const RomEntry entry = decoded(line);
        EXPECT_TRUE(entry.good_name.empty());
        EXPECT_TRUE(entry.status.empty());
        EXPECT_EQ(entry.cheat_count, 0);
        EXPECT_EQ(entry.cpu_type, Unset);
    }
}

// The number after "Cheat" does not choose the slot: Cheat7 comes first and takes slot 0, Cheat0
// takes slot 1. An empty value still uses up a slot, and the value starts after the first "=", so
// "a=b,c" stays whole.
TEST(Decoder, CheatsTakeSlotsInOrder) {
    RomEntry entry = fresh();
    decode_entry_line(entry, "Cheat7=8033 00FF");
    decode_entry_line(entry, "Cheat0=");
    decode_entry_line(entry, "Cheat2=a=b,c");
    decode_entry_line(entry, "Cheat without equals");   // not a cheat: no slot
    decode_entry_line(entry, "x=y Cheat after equals"); // the "=" must follow "Cheat"
    // Stops the test on a wrong count, since the slot checks below would then mean little.
    ASSERT_EQ(entry.cheat_count, 3);
    EXPECT_EQ(entry.cheats[0].view(), "8033 00FF");
    EXPECT_EQ(entry.cheats[1].view(), "");
    EXPECT_EQ(entry.cheats[2].view(), "a=b,c");
    EXPECT_EQ(entry.cheats_dropped, 0);
}

TEST(Decoder, CheatsPastTheTenthAreCountedNotStored) {
    RomEntry entry = fresh();
    for (int i = 0; i < 12; ++i) {
        // The line is a temporary string, gone after this statement, so the entry must hold its
        // own copy of the value for the check of slot 9 to work.
        decode_entry_line(entry, "Cheat" + std::to_string(i) + "=v" + std::to_string(i));
    }
    // Of the twelve lines, 0 to 9 fill the slots and 10 and 11 only raise the dropped count; the
    // stored count stays at 10 and the last slot is not overwritten.
    EXPECT_EQ(entry.cheat_count, 10);
    EXPECT_EQ(entry.cheats[9].view(), "v9");
    EXPECT_EQ(entry.cheats_dropped, 2);
}

TEST(Decoder, ScanFindsCommentedKeysAnywhere) {
    struct Case {
        const char* line;
        bool commented;
    };
    // The two slashes must touch the key, so a blank between them or a single slash does not
    // count, nor do slashes in the value. A commented cheat is not reported either.
    const Case cases[] = {
        {"//Status=Old", true},
        {"x //Good Name=y", true},
        {"Good Name=a //Microcode=1", true},
        {"[Game //Culling=0]", true},
        {"// Status=Old", false},
        {"/Status=Old", false},
        {"Status=//x", false},
        {"//Cheat0=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(scan_keys(c.line).commented, c.commented);
    }
}

TEST(Decoder, ResetClearsEverything) {
    RomEntry entry = decoded("Good Name=x");
    for (const char* line : {"Internal Name=y", "Status=s", "Core Note=c", "Plugin Note=p",
                             "Microcode=3", "Use TLB=Yes", "Cheat0=1"}) {
        decode_entry_line(entry, line);
    }
    // No line decoded here sets the section, and a dropped cheat would take more than ten of them,
    // so both are set by hand to give the reset something to clear.
    entry.section.assign("[s]");
    entry.cheats_dropped = 4;
    reset_entry(entry);
    for (const Text* text : {&entry.section, &entry.good_name, &entry.internal_name, &entry.status,
                             &entry.core_note, &entry.plugin_note}) {
        EXPECT_TRUE(text->empty());
        // Reading the first character checks the terminator as well, for callers that use the text
        // as a C string and never look at its length.
        EXPECT_EQ(text->c_str()[0], '\0');
    }
    // Walking the key table covers the number field of each key in it, including keys added later.
    // Keys without such a field have a null pointer to member, which must not be applied to the
    // entry.
    for (const Key& key : kKeys) {
        if (key.int_field != nullptr) {
            EXPECT_EQ(entry.*key.int_field, Unset) << key.text;
        }
    }
    EXPECT_EQ(entry.cheat_count, 0);
    EXPECT_EQ(entry.cheats_dropped, 0);
}

// What a run reports of a line comes from the decoder's own reading of it.
TEST(Decoder, TellsWhatALineGave) {
    struct Case {
        const char* line;
        LineEvent want;
    };
    // The event judges the value, not what is stored: "Audio Signal=yes" stores 0 just as No does,
    // but is reported as NotYesNo. "Default" is accepted for Counter Factor although it has no
    // digits, and "Cheat note" is no cheat because it lacks the "=".
    const Case cases[] = {
        {"Good Name=x", LineEvent::Setting},
        {"Delay SI=Yes", LineEvent::Setting},
        {"Delay SI=No", LineEvent::Setting},
        {"Delay SI=1", LineEvent::NotYesNo},
        {"Audio Signal=yes", LineEvent::NotYesNo},
        {"Use TLB=No ", LineEvent::NotYesNo},
        {"Reg Cache=", LineEvent::NotYesNo},
        {"Linking=Sometimes", LineEvent::Setting},          // not a flag
        {"Geometry Pipeline=External", LineEvent::Setting}, // nor this
        {"Counter Factor=Default", LineEvent::Setting},
        {"Counter Factor=x", LineEvent::NotNumber},
        {"Culling=-0", LineEvent::Setting},
        {"Microcode=2147483648", LineEvent::NotNumber},
        {"Resolution Width= ", LineEvent::NotNumber},
        {"Cheat0=1", LineEvent::Cheat},
        {"Cheat note", LineEvent::NoKey},
        {"32bit=Yes", LineEvent::NoKey},
        {"   ", LineEvent::NoKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RomEntry entry = fresh();
        EXPECT_EQ(decode_entry_line(entry, c.line), c.want);
    }
    // Needs an entry with no cheats yet: ten lines fill its slots, and the eleventh, though just
    // as well formed, is reported as dropped.
    RomEntry entry = fresh();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(decode_entry_line(entry, "Cheat=1"), LineEvent::Cheat);
    EXPECT_EQ(decode_entry_line(entry, "Cheat=1"), LineEvent::CheatDropped);
}

} // namespace
} // namespace brindle
