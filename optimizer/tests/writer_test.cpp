/*
 * Checks the text that write_entry produces for a RomEntry, and how Output hands text on to a
 * Sink. The entry tests start from named(), change it where needed and render it through
 * written(). For the per-row test, baseline() holds the lines expected of the unchanged entry and
 * each RowCase replaces one of them, so a changed default needs an edit both there and in the
 * first test. The Output tests drive the buffer directly, with one sink that keeps the text and
 * one that refuses it.
 */
#include "brindle/writer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace brindle {
namespace {

// The flush has to come before the text is read, since Output may still hold part of it. EXPECT is
// used because gtest's ASSERT macros need a function that returns void.
std::string written(const RomEntry& entry, std::string_view line_end = "\n") {
    StringSink sink;
    Output out(sink, line_end);
    write_entry(out, entry);
    EXPECT_TRUE(out.flush());
    return sink.text;
}

// The names are set after reset_entry so that the reset cannot undo them. baseline() lists the
// lines this entry must give.
RomEntry named() {
    RomEntry entry;
    reset_entry(entry);
    entry.section.assign("[S]");
    entry.good_name.assign("G");
    entry.internal_name.assign("I");
    return entry;
}

// Pins the rows that are written even when only the names were set; optional rows such as notes
// and cheats must leave no line.
TEST(Writer, EntryWithOnlyItsNames) {
    EXPECT_EQ(written(named()), "[S]\n"
                                "Good Name=G\n"
                                "Internal Name=I\n"
                                "RDRAM Size=Default\n"
                                "Counter Factor=Default\n"
                                "Save Type=First Save Type\n"
                                "CPU Type=Default\n"
                                "Self-modifying code Method=Default\n"
                                "Reg Cache=Yes\n"
                                "Use TLB=Yes\n"
                                "Linking=Global\n"
                                "Status=Unknown\n"
                                "\n");
}

TEST(Writer, LineEndIsTheCallersChoice) {
    const std::string text = written(named(), "\r\n");
    // The first two lines take 18 characters: 3 + 2 for "[S]" and its line end, 11 + 2 for the
    // good name.
    EXPECT_EQ(text.substr(0, 18), "[S]\r\nGood Name=G\r\n");
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

// The lines of named(), by row of the canonical table (1-based); nullopt is "no line".
std::array<std::optional<std::string>, 30> baseline() {
    // Rows 1 to 29 index the array directly, so slot 0 is never set. Rows 11 to 14 and 17 to 28
    // stay nullopt because the defaults write nothing there.
    std::array<std::optional<std::string>, 30> rows;
    rows[1] = "[S]";
    rows[2] = "Good Name=G";
    rows[3] = "Internal Name=I";
    rows[4] = "RDRAM Size=Default";
    rows[5] = "Counter Factor=Default";
    rows[6] = "Save Type=First Save Type";
    rows[7] = "CPU Type=Default";
    rows[8] = "Self-modifying code Method=Default";
    rows[9] = "Reg Cache=Yes";
    rows[10] = "Use TLB=Yes";
    rows[15] = "Linking=Global";
    rows[16] = "Status=Unknown";
    // Empty but present, unlike nullopt: the test adds a line end to it, which gives the blank
    // line that closes the entry.
    rows[29] = "";
    return rows;
}

// One change to named() and the text it must give in one row; the other rows must stay as in
// baseline().
struct RowCase {
    int row;
    std::function<void(RomEntry&)> change;
    std::optional<std::string> want;
};

std::vector<RowCase> row_cases() {
    const auto set = [](std::int32_t RomEntry::*field, std::int32_t value) {
        // Captured by copy, since the returned lambda runs after set() has returned.
        return [=](RomEntry& e) { e.*field = value; };
    };
    const auto text = [](Text RomEntry::*field, const char* value) {
        return [=](RomEntry& e) { (e.*field).assign(value); };
    };
    // Values outside a row's named choices are covered too: counter factor -7 must give Default
    // while 300 is printed as it is, and reg cache 5 must read as No. A nullopt marks a value that
    // hides the row, such as clear frame 1, where 2 is printed.
    return {
        {4, set(&RomEntry::rdram_size, 0), "RDRAM Size=4"},
        {4, set(&RomEntry::rdram_size, 1), "RDRAM Size=8"},
        {4, set(&RomEntry::rdram_size, 2), "RDRAM Size=Default"},
        {5, set(&RomEntry::counter_factor, 0), "Counter Factor=Default"},
        {5, set(&RomEntry::counter_factor, 1), "Counter Factor=1"},
        {5, set(&RomEntry::counter_factor, 300), "Counter Factor=300"},
        {5, set(&RomEntry::counter_factor, -2), "Counter Factor=Default"},
        {5, set(&RomEntry::counter_factor, -7), "Counter Factor=Default"},
        {6, set(&RomEntry::save_type, 0), "Save Type=4kbit Eeprom"},
        {6, set(&RomEntry::save_type, 1), "Save Type=16kbit Eeprom"},
        {6, set(&RomEntry::save_type, 2), "Save Type=Sram"},
        {6, set(&RomEntry::save_type, 3), "Save Type=FlashRam"},
        {6, set(&RomEntry::save_type, 4), "Save Type=First Save Type"},
        {6, set(&RomEntry::save_type, -5), "Save Type=First Save Type"},
        {7, set(&RomEntry::cpu_type, 0), "CPU Type=Recompiler"},
        {7, set(&RomEntry::cpu_type, 1), "CPU Type=Interpreter"},
        {7, set(&RomEntry::cpu_type, 2), "CPU Type=Default"},
        {8, set(&RomEntry::smc_method, 0), "Self-modifying code Method=None"},
        {8, set(&RomEntry::smc_method, 1), "Self-modifying code Method=Cache"},
        {8, set(&RomEntry::smc_method, 2), "Self-modifying code Method=Protected Memory"},
        {8, set(&RomEntry::smc_method, 3), "Self-modifying code Method=Check Memory"},
        {8, set(&RomEntry::smc_method, 4), "Self-modifying code Method=Check Memory & cache"},
        {8, set(&RomEntry::smc_method, 5), "Self-modifying code Method=Change Memory"},
        {8, set(&RomEntry::smc_method, 6), "Self-modifying code Method=Check Memory Advance"},
        {8, set(&RomEntry::smc_method, 7), "Self-modifying code Method=Default"},
        {9, set(&RomEntry::reg_cache, 0), "Reg Cache=No"},
        {9, set(&RomEntry::reg_cache, 1), "Reg Cache=Yes"},
        {9, set(&RomEntry::reg_cache, 5), "Reg Cache=No"},
        {10, set(&RomEntry::use_tlb, 0), "Use TLB=No"},
        {10, set(&RomEntry::use_tlb, 1), "Use TLB=Yes"},
        {11, set(&RomEntry::delay_si, 1), "Delay SI=Yes"},
        {11, set(&RomEntry::delay_si, 0), std::nullopt},
        {12, set(&RomEntry::audio_signal, 1), "Audio Signal=Yes"},
        {13, set(&RomEntry::sp_hack, 1), "SP Hack=Yes"},
        {14, set(&RomEntry::large_buffer, 1), "Use Large Buffer=Yes"},
        {14, set(&RomEntry::large_buffer, 2), std::nullopt},
        {15, set(&RomEntry::linking, 0), "Linking=Off"},
        {15, set(&RomEntry::linking, 1), "Linking=On"},
        {15, set(&RomEntry::linking, 2), "Linking=Global"},
        {16, text(&RomEntry::status, "Playable "), "Status=Playable "},
        {17, text(&RomEntry::core_note, "needs 8MB"), "Core Note=needs 8MB"},
        {18, text(&RomEntry::plugin_note, "fog"), "Plugin Note=fog"},
        {19, set(&RomEntry::clear_frame, 1), std::nullopt},
        {19, set(&RomEntry::clear_frame, 2), "Clear Frame=2"},
        {20, set(&RomEntry::self_texture, 1), "Self Texture=1"},
        {20, set(&RomEntry::self_texture, 2), std::nullopt},
        {21, set(&RomEntry::primary_frame_buffer, 1), "Primary Frame Buffer=1"},
        {21, set(&RomEntry::primary_frame_buffer, 0), std::nullopt},
        {22, set(&RomEntry::resolution_width, 0), "Resolution Width=0"},
        {22, set(&RomEntry::resolution_width, -5), "Resolution Width=-5"},
        {23, set(&RomEntry::resolution_height, 480), "Resolution Height=480"},
        {24, set(&RomEntry::culling, 0), "Culling=0"},
        {24, set(&RomEntry::culling, 1), std::nullopt},
        {25, set(&RomEntry::emulate_clear, 1), "Emulate Clear=1"},
        {25, set(&RomEntry::emulate_clear, 0), std::nullopt},
        {26, set(&RomEntry::geometry_pipeline, 1), "Geometry Pipeline=Internal"},
        {26, set(&RomEntry::geometry_pipeline, 0), std::nullopt},
        {27, set(&RomEntry::microcode, 0), "Microcode=0"},
        {27, set(&RomEntry::microcode, 5), "Microcode=5"},
        {27, set(&RomEntry::microcode, -2), std::nullopt},
        {28,
         [](RomEntry& e) {
             // Three cheats share one row, so the wanted text carries the inner line ends itself.
             // The empty cheat must still get its line, and the '=' in the third must pass through
             // unchanged.
             e.cheats[0].assign("a");
             e.cheats[1].assign("");
             e.cheats[2].assign("c=d");
             e.cheat_count = 3;
         },
         "Cheat0=a\nCheat1=\nCheat2=c=d"},
    };
}

TEST(Writer, EachRowInItsPlace) {
    for (const RowCase& c : row_cases()) {
        auto rows = baseline();
        // With rdram_size 0 this turns "RDRAM Size=Default" into "RDRAM Size=4"; a nullopt takes
        // the row out.
        rows[static_cast<std::size_t>(c.row)] = c.want;
        std::string want;
        for (const auto& row : rows) {
            if (row) want += *row + "\n";
        }
        RomEntry entry = named();
        c.change(entry);
        SCOPED_TRACE("row " + std::to_string(c.row) + ": " + c.want.value_or("(no line)"));
        EXPECT_EQ(written(entry), want);
    }
}

TEST(Writer, NeverReadsPastTheCheatSlots) {
    RomEntry entry = named();
    for (auto& slot : entry.cheats) slot.assign("x");
    // A count of 11 asks for Cheat0 to Cheat10, but the output must stop at Cheat9: the slots set
    // the limit, not the count.
    entry.cheat_count = 11;
    const std::string text = written(entry);
    EXPECT_NE(text.find("Cheat9=x\n"), std::string::npos);
    EXPECT_EQ(text.find("Cheat10="), std::string::npos);
}

TEST(Output, LongTextsCrossTheBuffer) {
    StringSink sink;
    Output out(sink, "\n");
    const std::string big(700000, 'q');
    out.line(big);
    // The lowest 32-bit value, whose positive counterpart does not fit in 32 bits; LL keeps the
    // literal 64 bits wide. Unlike line(), put_number must add no line end.
    out.put_number(-2147483648LL);
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(sink.text, big + "\n-2147483648");
}

class FullSink final : public Sink {
public:
    bool write(const char*, std::size_t) override { return false; }
};

TEST(Output, AFailedWriteIsRemembered) {
    FullSink sink;
    Output out(sink, "\n");
    out.line("x");
    EXPECT_FALSE(out.flush());
    // More text after the failure must not bring the output back to a good state.
    out.line("y");
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.failed());
}

} // namespace
} // namespace brindle
