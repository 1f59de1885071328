/*
 * Tests how sizes, text widths and whole tables are laid out for the list output. The first two
 * tests call the helpers for megabits and character counts directly; the others put cells into a
 * Listing and compare the complete text it appends, so spacing and line ends count too.
 */
#include "hdrpeek/listing.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace hdrpeek {
namespace {

TEST(ListMegabits, RoundsToTheNearestWholeNumberAHalfUp) {
    struct Case {
        std::string_view size, want;
    };
    // A megabit is 131072 bytes, so 327680 is exactly 2.5; wanting 3 rules out rounding halves to
    // the even number. Text that is not a plain non-negative number gives a question mark.
    constexpr Case kCases[] = {
        {"0", "0"},
        {"65535", "0"},
        {"65536", "1"}, // 0.5 goes up
        {"196608", "2"},
        {"327680", "3"},
        {"2097152", "16"},
        {"1052671", "8"},
        {"3221225472", "24576"}, // past 32 bits
        {"-1", "?"},
        {"", "?"},
        {"12x", "?"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(list_megabits(c.size), c.want);
    }
}

TEST(Utf8Characters, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8_characters(""), 0U);
    EXPECT_EQ(utf8_characters("NUS-NSOE-USA"), 12U);
    EXPECT_EQ(utf8_characters("\xC3\x89t\xC3\xA9"), 3U);        // Été
    EXPECT_EQ(utf8_characters("\xE6\x97\xA5\xE6\x9C\xAC"), 2U); // 日本
    EXPECT_EQ(utf8_characters("\xF0\x9F\x8E\xAE games"), 7U);   // 🎮 games
}

// Packs the cells into one string and records where each ends: z64 and 6102 become "z646102" with
// ends 3 and 7. An empty cell repeats the end before it.
ListRow row(std::initializer_list<std::string_view> cells) {
    ListRow made;
    for (const std::string_view cell : cells) {
        made.text.append(cell);
        made.ends.push_back(made.text.size());
    }
    return made;
}

TEST(Listing, AlignsEachColumnToItsWidestCellInCharacters) {
    Listing listing(OutputParts{});
    // The accented name is 3 characters in 5 bytes. Beside the 5 characters of CODES it needs 2
    // spaces of padding and 2 of separation; counting bytes would leave out the padding.
    listing.add(row({"z64", "6102", "24576", "NUS-NSOE-USA", "\xC3\x89T\xC3\x89", "a.z64"}));
    listing.add(row({"n64", "?", "0", "", "CODES", "long/path/b.n64"}));
    std::string out;
    listing.append_table(out);
    // MBIT right-aligned, its title too; two spaces apart; the last column and line ends bare.
    EXPECT_EQ(out, "ORDER  CIC    MBIT  SERIAL        NAME   FILE\n"
                   "z64    6102  24576  NUS-NSOE-USA  \xC3\x89T\xC3\x89    a.z64\n"
                   "n64    ?         0                CODES  long/path/b.n64\n");
}

TEST(Listing, PrintsItsTitlesWithoutARow) {
    OutputParts parts;
    // With every optional part on, this fixes where their columns stand: between NAME and FILE.
    parts.checksum = parts.digests = parts.database = parts.dat = true;
    Listing listing(parts);
    std::string out;
    listing.append_table(out);
    EXPECT_EQ(out, "ORDER  CIC  MBIT  SERIAL  NAME  CHECKSUM  CRC32  GOOD NAME  DAT GAME  FILE\n");
}

} // namespace
} // namespace hdrpeek
