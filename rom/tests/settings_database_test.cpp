/*
 * Checks how settings text becomes entries that are looked up by a three-number key. One shared
 * text, holding well-formed, repeated and malformed blocks, is parsed and then queried with a
 * table of keys and expected results. Further tests cover how a key is written as text, what an
 * empty or repeated parse leaves behind, and loading through a real file. A lookup gives a pointer
 * that is null on a miss, so each test checks it before reading an entry's fields.
 */
#include "n64rom/settings_database.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace n64rom {
namespace {

using std::string_view_literals::operator""sv;

TEST(SettingsKeyText, WritesTheKeyAsTheDatabasesDo) {
    // The first two numbers are padded to eight upper-case digits but the third is not padded: 0xA
    // becomes 0000000A, while a third number of 0 stays a single 0.
    EXPECT_EQ(settings_key_text({0x2A3B4C5D, 0x6E7F8091, 0x45}), "2A3B4C5D-6E7F8091-C:45");
    EXPECT_EQ(settings_key_text({0x0000000A, 0x00B0000C, 0}), "0000000A-00B0000C-C:0");
    EXPECT_EQ(settings_key_text({0xFFFFFFFF, 0, 0xFF}), "FFFFFFFF-00000000-C:FF");
}

// One database with a block for each rule, CR LF and LF lines mixed as edited files have them.
constexpr auto kDatabase = "; lines before the first block belong to no entry\n"
                           "Good Name=Nobody\n"
                           "[Meta]\n"
                           "Good Name=Not an entry\n"
                           "\n"
                           "[11111111-22222222-C:45]\r\n"
                           "Good Name=Plain (U)\r\n"
                           "Internal Name=PLAIN\r\n"
                           "Status=Compatible\r\n"
                           "\r\n"
                           "[2a3b4c5d-6e7f8091-C:4a]\n"
                           "Good Name=Lower Case (J)  \t \n"
                           "//Status=Commented out\n"
                           " Status=Indented\n"
                           "\n"
                           "[00000000033333333-44444444-C:045] // a note after the key\n"
                           "Good Name=Leading Zeros\n"
                           "Good Name=Second Name\n"
                           "Status=Issues (plugin)\n"
                           "Status=Second Status\n"
                           "\n"
                           "[11111111-22222222-C:45]\n"
                           "Good Name=Given Twice\n"
                           "Status=Second block\n"
                           "\n"
                           "[55555555-66666666-C:0]\n"
                           "Internal Name=NEITHER\n"
                           "[garbage\n"
                           "Good Name=After a block that is no key\n"
                           "[77777777-88888888-C:50]\n"
                           "Good Name=Pok\xE9mon Caf\xE9 (E)\n"
                           "Status=\n"
                           "[99999999-AAAAAAAA-C:44\n"
                           "Good Name=No closing bracket\n"
                           "[1BBBBBBBB-CCCCCCCC-C:44]\n"
                           "Good Name=Too many digits\n"
                           "[DDDDDDDD-EEEEEEEE-C:44]\n"
                           "Status=Last line without a line end"sv;

// When found is false the last two fields are not compared. In the others, nullopt means the block
// has no such line, while an empty string means the line is there with nothing after the equals
// sign.
struct LookupCase {
    std::string_view name;
    SettingsKey key;
    bool found;
    std::optional<std::string> good_name, status;
};

TEST(SettingsDatabase, FindsTheFirstBlockOfAKeyAndItsFirstLines) {
    // Leading zeros don't count towards a number's length, so 00000000033333333 is found as
    // 0x33333333. 1BBBBBBBB has nine significant digits and must be rejected, not cut to its low
    // 32 bits, which is why the table looks up 0xBBBBBBBB and expects a miss. The malformed
    // [garbage line still ends the block before it, so the name below it must not reach the
    // 55555555 entry.
    const LookupCase cases[] = {
        {"CR LF", {0x11111111, 0x22222222, 0x45}, true, "Plain (U)", "Compatible"},
        {"lower-case hex, trailing blanks, no Status",
         {0x2A3B4C5D, 0x6E7F8091, 0x4A},
         true,
         "Lower Case (J)",
         std::nullopt},
        {"leading zeros, text after ], first lines",
         {0x33333333, 0x44444444, 0x45},
         true,
         "Leading Zeros",
         "Issues (plugin)"},
        {"neither line", {0x55555555, 0x66666666, 0}, true, std::nullopt, std::nullopt},
        {"Latin-1, empty Status",
         {0x77777777, 0x88888888, 0x50},
         true,
         "Pok\xE9mon Caf\xE9 (E)",
         ""},
        {"last line without a line end",
         {0xDDDDDDDD, 0xEEEEEEEE, 0x44},
         true,
         std::nullopt,
         "Last line without a line end"},
        {"another country", {0x11111111, 0x22222222, 0x4A}, false, {}, {}},
        {"no closing bracket", {0x99999999, 0xAAAAAAAA, 0x44}, false, {}, {}},
        {"too many digits", {0xBBBBBBBB, 0xCCCCCCCC, 0x44}, false, {}, {}},
    };
    SettingsDatabase database;
    database.parse(kDatabase);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsEntry* entry = database.find(c.key);
        // A mismatch here ends the whole test, so later cases don't run; the trace above names the
        // case that failed.
        ASSERT_EQ(entry != nullptr, c.found);
        if (entry == nullptr) continue;
        EXPECT_EQ(entry->good_name, c.good_name);
        EXPECT_EQ(entry->status, c.status);
    }
}

TEST(SettingsDatabase, AnEmptyOrUnparsedDatabaseFindsNothing) {
    SettingsDatabase database;
    EXPECT_EQ(database.find({0x11111111, 0x22222222, 0x45}), nullptr);
    database.parse(kDatabase);
    // The second parse must replace the first one's entries, not add to them, or the key found in
    // kDatabase would still be there.
    database.parse("");
    EXPECT_EQ(database.find({0x11111111, 0x22222222, 0x45}), nullptr);
}

TEST(LoadSettingsDatabase, ReadsAFileAndRefusesOneThatCannotBeRead) {
    const std::string path = testing::TempDir() + "settings_database_test.rdb";
    // Binary mode keeps the CR LF pairs exactly as given; text mode on Windows would write an
    // extra CR.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("[11111111-22222222-C:45]\r\nGood Name=From a File\r\n", file);
    // Closing flushes the buffered text, so it has to come before the load opens the same path.
    ASSERT_EQ(std::fclose(file), 0);

    SettingsDatabase database;
    ASSERT_TRUE(load_settings_database(path.c_str(), database));
    const SettingsEntry* entry = database.find({0x11111111, 0x22222222, 0x45});
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->good_name, "From a File");
    std::remove(path.c_str());

    EXPECT_FALSE(load_settings_database((path + ".missing").c_str(), database));
    // A directory can be opened for reading on some systems, such as Linux, and fails only at the
    // first read, so this reaches further than the missing file does.
    EXPECT_FALSE(load_settings_database(testing::TempDir().c_str(), database));
    // Neither failed load may clear the database: the entry from the earlier successful load must
    // still be found.
    EXPECT_NE(database.find({0x11111111, 0x22222222, 0x45}), nullptr);
}

} // namespace
} // namespace n64rom
