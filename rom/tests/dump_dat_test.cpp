/*
 * Checks how a DAT's XML becomes games and lookup keys, how seen roms decide which games are
 * missing, and how those games are written out as a smaller DAT. Texts are parsed from memory, or
 * loaded from temporary files where the file system matters. A lookup by SHA-1 and size yields the
 * rom that the tally then marks as seen, and the fixdat writer's output is parsed again to compare
 * it with its source. Game lists hold pointers into the parsed DAT, so it must outlive them and
 * not be parsed again meanwhile.
 */
#include "n64rom/dump_dat.hpp"
#include "n64rom/fixdat.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace n64rom {
namespace {

// Takes 40 hex digits of either case, two for each byte: byte 3 comes from digits 6 and 7. A
// shorter text makes substr or stoi throw, which fails the test instead of giving a wrong key.
std::array<std::uint8_t, 20> sha1_of(std::string_view hex) {
    std::array<std::uint8_t, 20> sha1{};
    for (std::size_t i = 0; i < sha1.size(); ++i) {
        sha1[i] =
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return sha1;
}

// The roms differ in the first digits of their SHA-1 so that each lookup can hit one place only.
// The exception is second.z64, which repeats the first rom's SHA-1 in lower case with the same
// size. Roms in the header, under a machine, without a SHA-1 or with an unreadable size are there
// to be left out of the lookup.
constexpr std::string_view kDat = R"dat(<?xml version="1.0"?>
<!DOCTYPE datafile PUBLIC "-//Dump Group//DTD ROM Management Datafile//EN" "http://127.0.0.1:9/datafile.dtd">
<datafile>
	<header>
		<name>Nintendo 64</name>
		<rom name="in the header" size="4" sha1="1111111111111111111111111111111111111111"/>
	</header>
	<game name="Glimmer Caves (USA)">
		<description>Glimmer Caves (USA)</description>
		<rom name="Glimmer Caves (USA).z64" size="8388608" crc="0a1b2c3d" md5="00112233445566778899aabbccddeeff" sha1="A1B2C3D4E5F60718293A4B5C6D7E8F9001122334"/>
	</game>
	<game name="Pebblebrook Derby (Japan)">
		<rom name="Pebblebrook Derby (Japan).z64" size="4194304" crc="00000000" sha1="b1b2c3d4e5f60718293a4b5c6d7e8f9001122334" status="baddump"/>
		<rom name="Pebblebrook Derby (Japan) (Alt).z64" size="4194304" sha1="c1b2c3d4e5f60718293a4b5c6d7e8f9001122334" status="verified"/>
	</game>
	<game name="Salt &amp; Pepper &#x2014; Caf&#233; (Europe) ゼルダ">
		<rom name="Salt &amp; Pepper.z64" size="12582912" sha1="d1b2c3d4e5f60718293a4b5c6d7e8f9001122334"/>
	</game>
	<game name="Given Twice">
		<rom name="second.z64" size="8388608" sha1="a1b2c3d4e5f60718293a4b5c6d7e8f9001122334"/>
		<rom name="no sha1.z64" size="16"/>
		<rom name="bad size.z64" size="16 bytes" sha1="e1b2c3d4e5f60718293a4b5c6d7e8f9001122334"/>
	</game>
	<machine name="Not a game">
		<rom name="under a machine.z64" size="16" sha1="f1b2c3d4e5f60718293a4b5c6d7e8f9001122334"/>
	</machine>
</datafile>
)dat";

// In rows with found false, the game, rom and status are never compared, so they stay empty.
struct FindCase {
    std::string_view name;
    std::string_view sha1;
    std::uint64_t size;
    bool found;
    std::string_view game, rom;
    std::optional<std::string> status;
};

TEST(DumpDat, FindsTheFirstRomOfASha1AndSize) {
    // The first row also settles the duplicate: Glimmer Caves has to win over Given Twice, which
    // comes later with the same key. A size of "16 bytes" must not be read as 16, and one byte
    // less than 8388608 must miss although the SHA-1 matches. Character references have to come
    // out as the same UTF-8 that the unescaped katakana already is.
    const FindCase cases[] = {
        {"a match, upper-case hex in the DAT", "a1b2c3d4e5f60718293a4b5c6d7e8f9001122334", 8388608,
         true, "Glimmer Caves (USA)", "Glimmer Caves (USA).z64", std::nullopt},
        {"a bad dump", "b1b2c3d4e5f60718293a4b5c6d7e8f9001122334", 4194304, true,
         "Pebblebrook Derby (Japan)", "Pebblebrook Derby (Japan).z64", "baddump"},
        {"another status", "c1b2c3d4e5f60718293a4b5c6d7e8f9001122334", 4194304, true,
         "Pebblebrook Derby (Japan)", "Pebblebrook Derby (Japan) (Alt).z64", "verified"},
        {"entities and character references", "d1b2c3d4e5f60718293a4b5c6d7e8f9001122334", 12582912,
         true,
         "Salt & Pepper \xE2\x80\x94 Caf\xC3\xA9 (Europe) \xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80",
         "Salt & Pepper.z64", std::nullopt},
        {"size one byte off",
         "a1b2c3d4e5f60718293a4b5c6d7e8f9001122334",
         8388607,
         false,
         {},
         {},
         {}},
        {"size unreadable", "e1b2c3d4e5f60718293a4b5c6d7e8f9001122334", 16, false, {}, {}, {}},
        {"in the header", "1111111111111111111111111111111111111111", 4, false, {}, {}, {}},
        {"under another element",
         "f1b2c3d4e5f60718293a4b5c6d7e8f9001122334",
         16,
         false,
         {},
         {},
         {}},
    };
    DumpDat dat;
    std::string reason;
    ASSERT_TRUE(dat.parse(kDat, reason)) << reason;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DatRom* rom = dat.find(sha1_of(c.sha1), c.size);
        // Ends the test when a rom is absent against expectation, so the lines below dereference a
        // pointer only where there is one.
        ASSERT_EQ(rom != nullptr, c.found);
        if (rom == nullptr) continue;
        EXPECT_EQ(rom->game, c.game);
        EXPECT_EQ(rom->name, c.rom);
        EXPECT_EQ(rom->status, c.status);
        EXPECT_EQ(rom->size, c.size);
        // An absent status compares unequal to the text, so a rom without one is no bad dump, and
        // neither is a verified one.
        EXPECT_EQ(rom->bad_dump(), c.status == "baddump");
    }
}

// Keeps the stored order, so comparing two of these lists checks the order of the attributes as
// well as their names and decoded values.
std::vector<std::string> attributes_of(const DatRomElement& rom) {
    std::vector<std::string> texts;
    for (const auto& a : rom.attributes) texts.push_back(a.name + "=" + a.value);
    return texts;
}

// A fixdat needs the header's texts, the DOCTYPE and every game with every rom element, also
// those that no image can match; texts come decoded, also from CDATA and around comments.
TEST(DumpDat, KeepsTheHeaderTheDoctypeAndEveryGame) {
    DumpDat dat;
    std::string reason;
    ASSERT_TRUE(dat.parse(kDat, reason)) << reason;
    ASSERT_TRUE(dat.doctype());
    EXPECT_EQ(dat.doctype()->root, "datafile");
    EXPECT_EQ(dat.doctype()->public_id, "-//Dump Group//DTD ROM Management Datafile//EN");
    EXPECT_EQ(dat.doctype()->system_id, "http://127.0.0.1:9/datafile.dtd");
    EXPECT_EQ(dat.header().name, "Nintendo 64");
    EXPECT_EQ(dat.header().description, std::nullopt);

    const auto games = dat.games();
    // The machine element is not among them, while Given Twice counts even though two of its roms
    // have no key.
    ASSERT_EQ(games.size(), 4u);
    EXPECT_EQ(games[0].name, "Glimmer Caves (USA)");
    EXPECT_EQ(games[0].description, "Glimmer Caves (USA)");
    ASSERT_EQ(games[0].roms.size(), 1u);
    EXPECT_EQ(attributes_of(games[0].roms[0]),
              (std::vector<std::string>{"name=Glimmer Caves (USA).z64", "size=8388608",
                                        "crc=0a1b2c3d", "md5=00112233445566778899aabbccddeeff",
                                        "sha1=A1B2C3D4E5F60718293A4B5C6D7E8F9001122334"}));
    EXPECT_EQ(games[1].description, std::nullopt);
    EXPECT_EQ(games[2].roms[0].attributes[0].value, "Salt & Pepper.z64");
    // The rom given twice has the key of its first, and those that cannot match have none.
    ASSERT_EQ(games[3].roms.size(), 3u);
    // Keys stand for a SHA-1 and size, not for a rom element: the upper-case and the lower-case
    // spelling of the same digest share one.
    EXPECT_EQ(games[3].roms[0].key, games[0].roms[0].key);
    EXPECT_EQ(games[3].roms[1].key, kNoKey);
    EXPECT_EQ(games[3].roms[2].key, kNoKey);
    // Four distinct pairs remain, those whose SHA-1 starts with a1, b1, c1 and d1; the repeated a1
    // adds nothing.
    EXPECT_EQ(dat.key_count(), 4u);

    // Parses into the same object, so whatever the first DAT left behind would show below. Where
    // an element is repeated, the first one counts: the second name, the second header and the
    // game's second description must all be ignored.
    ASSERT_TRUE(dat.parse(R"(<?xml version="1.0"?>
<!DOCTYPE datafile SYSTEM "datafile.dtd">
<datafile>
	<header>
		<name>First &amp; <![CDATA[<only>]]></name>
		<name>Second</name>
		<description>Desc<!-- a comment -->ription</description>
		<version/>
		<author>Ann &#233;</author>
		<homepage>left out</homepage>
	</header>
	<header><description>a second header</description></header>
	<game name="g"><description>Game &lt;1&gt;</description><description>again</description></game>
</datafile>
)",
                          reason))
        << reason;
    EXPECT_EQ(dat.doctype()->public_id, std::nullopt);
    EXPECT_EQ(dat.doctype()->system_id, "datafile.dtd");
    EXPECT_EQ(dat.header().name, "First & <only>");
    // The comment splits the text into two pieces, and both have to be joined: Desc and ription.
    EXPECT_EQ(dat.header().description, "Description");
    // An empty element is present with an empty text, unlike a missing one, which gives no value
    // at all.
    EXPECT_EQ(dat.header().version, "");
    EXPECT_EQ(dat.header().author, "Ann \xC3\xA9");
    ASSERT_EQ(dat.games().size(), 1u);
    EXPECT_EQ(dat.games()[0].description, "Game <1>");
    EXPECT_TRUE(dat.games()[0].roms.empty());

    // With neither a DOCTYPE nor a header in the new text, those of the previous parse have to be
    // gone.
    ASSERT_TRUE(dat.parse("<datafile><game name=\"g\"/></datafile>", reason)) << reason;
    EXPECT_FALSE(dat.doctype());
    EXPECT_EQ(dat.header().name, std::nullopt);
}

// Each game stands for one way of being found or missing. Sizes are part of the key, so Wrong size
// has the SHA-1 of w1 but size 8 instead of 1 and needs a rom of its own. No rom and Not dumped
// have nothing that an image could match, while the undumped s2 must not keep its game from being
// found.
constexpr std::string_view kTallyDat = R"dat(<datafile>
	<game name="Whole">
		<rom name="w1" size="1" sha1="0100000000000000000000000000000000000000"/>
		<rom name="w2" size="2" sha1="0200000000000000000000000000000000000000"/>
	</game>
	<game name="In part">
		<rom name="p1" size="3" sha1="0300000000000000000000000000000000000000"/>
		<rom name="p2" size="4" sha1="0400000000000000000000000000000000000000"/>
	</game>
	<game name="Not at all"><rom name="n" size="5" sha1="0500000000000000000000000000000000000000"/></game>
	<game name="Bad dump"><rom name="b" size="6" sha1="0600000000000000000000000000000000000000" status="baddump"/></game>
	<game name="No rom"><description>none</description></game>
	<game name="Not dumped"><rom name="u" size="7" status="nodump"/></game>
	<game name="Shares a rom">
		<rom name="s" size="1" sha1="0100000000000000000000000000000000000000"/>
		<rom name="s2" status="nodump"/>
	</game>
	<game name="Shares with the part found"><rom name="q" size="3" sha1="0300000000000000000000000000000000000000"/></game>
	<game name="Wrong size"><rom name="z" size="8" sha1="0100000000000000000000000000000000000000"/></game>
</datafile>
)dat";

// Turns the pointers into names in their given order, so a comparison also checks that missing
// games come in the DAT's order.
std::vector<std::string> names_of(const std::vector<const DatGame*>& games) {
    std::vector<std::string> names;
    names.reserve(games.size());
    for (const DatGame* game : games) names.push_back(game->name);
    return names;
}

// A game is found when every rom of it that an image can be was seen, a bad dump too; one that
// no image can be is never missing and not counted.
TEST(DatTally, FindsAGameWhenEveryRomWasSeen) {
    DumpDat dat;
    std::string reason;
    ASSERT_TRUE(dat.parse(kTallyDat, reason)) << reason;
    DatTally tally(dat);
    // Before anything is seen, the list holds every game that an image could match; No rom and Not
    // dumped are absent from the start.
    EXPECT_EQ(
        names_of(tally.missing()),
        (std::vector<std::string>{"Whole", "In part", "Not at all", "Bad dump", "Shares a rom",
                                  "Shares with the part found", "Wrong size"}));
    // The last entry repeats the first, and seeing a rom twice must not change the result. In part
    // stays missing because p2, size 4, is never seen.
    for (const auto& [sha1, size] :
         {std::pair{"01", 1}, {"02", 2}, {"03", 3}, {"06", 6}, {"01", 1}}) {
        // Two digits and 38 zeros make up the 40 that sha1_of reads.
        const DatRom* rom = dat.find(sha1_of(std::string(sha1) + std::string(38, '0')),
                                     static_cast<std::uint64_t>(size));
        ASSERT_NE(rom, nullptr);
        tally.saw(*rom);
    }
    EXPECT_EQ(names_of(tally.missing()),
              (std::vector<std::string>{"In part", "Not at all", "Wrong size"}));
    // Nine games less the two without a matchable rom give 7. Found are Whole, Bad dump, Shares a
    // rom and Shares with the part found, so 4 found and 3 missing add up to 7.
    EXPECT_EQ(tally.games_with_roms(), 7u);
    EXPECT_EQ(tally.games_found(), 4u);
    // Index 4 is No rom: it is not missing, yet it does not count as found either.
    EXPECT_FALSE(tally.found(dat.games()[4]));
}

TEST(Fixdat, WritesTheMissingGamesAsTheDatHadThem) {
    // Mixes what must survive with what must be dropped. The date element and the cloneof
    // attribute are not carried over, whereas the undumped rom is, although no image can match it.
    // The first rom has its sha1 before its name to show that attributes keep their order.
    constexpr std::string_view kInput = R"dat(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE datafile PUBLIC "-//Dump Group//DTD ROM Management Datafile//EN" "http://127.0.0.1:9/datafile.dtd">
<datafile>
	<header>
		<name>Salt &amp; Pepper</name>
		<description>Sets "A" &lt;B&gt;</description>
		<date>left out</date>
		<author>Ann &#233;</author>
	</header>
	<game name="Kept &quot;1&quot; &amp; &lt;2&gt;" cloneof="left out">
		<description>Kept &amp; more</description>
		<rom sha1="0100000000000000000000000000000000000000" name="a&gt;b.z64" size="1" crc="00000001"/>
		<rom name="undumped" status="nodump"/>
	</game>
	<game name="Found"><rom name="f" size="2" sha1="0200000000000000000000000000000000000000"/></game>
	<game name="No description"><rom name="n" size="3" sha1="0300000000000000000000000000000000000000"/></game>
</datafile>
)dat";
    DumpDat dat;
    std::string reason;
    ASSERT_TRUE(dat.parse(kInput, reason)) << reason;
    // Picks the games by hand, without a tally, leaving out index 1. The pointers lead into dat,
    // which therefore stays unchanged until the end of the test.
    const std::vector<const DatGame*> games{&dat.games()[0], &dat.games()[2]};
    std::string out;
    append_fixdat(out, dat, games);
    // The name gains the suffix (fixdat), quotes are escaped in element texts as well as in
    // attributes, and the reference for é is written as plain UTF-8. The raw string is interrupted
    // for those two bytes because escapes are not interpreted inside one; the compiler joins the
    // adjacent literals.
    EXPECT_EQ(out, R"dat(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE datafile PUBLIC "-//Dump Group//DTD ROM Management Datafile//EN" "http://127.0.0.1:9/datafile.dtd">
<datafile>
	<header>
		<name>Salt &amp; Pepper (fixdat)</name>
		<description>Sets &quot;A&quot; &lt;B&gt;</description>
		<author>Ann )dat"
                   "\xC3\xA9"
                   R"dat(</author>
	</header>
	<game name="Kept &quot;1&quot; &amp; &lt;2&gt;">
		<description>Kept &amp; more</description>
		<rom sha1="0100000000000000000000000000000000000000" name="a&gt;b.z64" size="1" crc="00000001"/>
		<rom name="undumped" status="nodump"/>
	</game>
	<game name="No description">
		<rom name="n" size="3" sha1="0300000000000000000000000000000000000000"/>
	</game>
</datafile>
)dat");

    // Read back, it is those games as they were.
    DumpDat back;
    ASSERT_TRUE(back.parse(out, reason)) << reason;
    // The name is compared with a literal because of the added suffix; the other header texts must
    // equal those of the source.
    EXPECT_EQ(back.header().name, "Salt & Pepper (fixdat)");
    EXPECT_EQ(back.header().description, dat.header().description);
    EXPECT_EQ(back.header().version, std::nullopt);
    EXPECT_EQ(back.header().author, dat.header().author);
    ASSERT_TRUE(back.doctype());
    EXPECT_EQ(back.doctype()->public_id, dat.doctype()->public_id);
    EXPECT_EQ(back.doctype()->system_id, dat.doctype()->system_id);
    // Fatal on a mismatch, since the loop indexes both lists with the same numbers; the roms are
    // guarded the same way below.
    ASSERT_EQ(back.games().size(), games.size());
    for (std::size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(games[i]->name);
        EXPECT_EQ(back.games()[i].name, games[i]->name);
        EXPECT_EQ(back.games()[i].description, games[i]->description);
        ASSERT_EQ(back.games()[i].roms.size(), games[i]->roms.size());
        for (std::size_t r = 0; r < games[i]->roms.size(); ++r) {
            EXPECT_EQ(attributes_of(back.games()[i].roms[r]), attributes_of(games[i]->roms[r]));
        }
    }
}

// Without a DOCTYPE there is none, and with nothing missing the file is still whole.
TEST(Fixdat, WritesNoDoctypeThatTheDatLackedAndNoGameWhenNoneIsMissing) {
    DumpDat dat;
    std::string reason;
    // The header has a version but no name, which shows that the writer makes up no name element
    // just to carry the suffix.
    ASSERT_TRUE(dat.parse("<datafile><header><version>2</version></header>"
                          "<game name=\"g\"><rom name=\"r\"/></game></datafile>",
                          reason))
        << reason;
    std::string out;
    // The DAT does hold a game, but the list decides what is written, so an empty list leaves only
    // the header.
    append_fixdat(out, dat, {});
    EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<datafile>\n\t<header>\n"
                   "\t\t<version>2</version>\n\t</header>\n</datafile>\n");
    // A fixdat without games has to remain a DAT that the reader accepts.
    DumpDat back;
    EXPECT_TRUE(back.parse(out, reason)) << reason;
    EXPECT_FALSE(back.doctype());
}

// The reason is only the beginning of the expected message; any detail after it is left open.
struct RefusalCase {
    std::string_view name;
    std::string text;
    std::string_view reason;
};

// Bytes that are no UTF-8 reach no output: each sequence becomes U+FFFD, as the Windows
// reader makes it.
TEST(DumpDat, GivesUtf8TextsForBytesThatAreNone) {
    DumpDat dat;
    std::string reason;
    // Neither byte can stand here in UTF-8: E9 opens a three-byte sequence but a space follows,
    // and FF occurs in no sequence. Each becomes EF BF BD, the encoding of U+FFFD, and the
    // characters after it are kept.
    ASSERT_TRUE(dat.parse("<datafile><game name=\"Caf\xE9 (E)\"><rom name=\"\xFF.z64\" size=\"1\" "
                          "sha1=\"a1b2c3d4e5f60718293a4b5c6d7e8f9001122334\"/></game></datafile>",
                          reason))
        << reason;
    const DatRom* rom = dat.find(sha1_of("a1b2c3d4e5f60718293a4b5c6d7e8f9001122334"), 1);
    ASSERT_NE(rom, nullptr);
    EXPECT_EQ(rom->game, "Caf\xEF\xBF\xBD (E)");
    EXPECT_EQ(rom->name, "\xEF\xBF\xBD.z64");
}

TEST(DumpDat, RefusesWhatIsNoDatWithAReason) {
    // A complete, matchable game placed in several of the refused texts, so that the lookup at the
    // end of the loop would hit if a refused parse left its games behind.
    const std::string game =
        R"(<game name="g"><rom name="r" size="1" sha1="a1b2c3d4e5f60718293a4b5c6d7e8f9001122334"/></game>)";
    const RefusalCase cases[] = {
        {"empty", "", "not well-formed XML"},
        {"unclosed element", "<datafile>\n" + game + "\n<game name=\"x\">\n</datafile>\n",
         "not well-formed XML at line 4"},
        {"cut inside an element", "<datafile>\n<game name=\"x\">\n", "not well-formed XML"},
        {"two roots", "<datafile/>\n<datafile/>\n", "not well-formed XML"},
        {"text beside the root", "<datafile/>\ntext\n", "not well-formed XML"},
        {"another root", "<?xml version=\"1.0\"?>\n<catalog>" + game + "</catalog>\n",
         "the root element is not datafile"},
        {"an internal entity",
         "<!DOCTYPE datafile [<!ENTITY e \"expanded\">]>\n<datafile>" + game + "</datafile>\n",
         "declarations inside its DOCTYPE are not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DumpDat dat;
        std::string reason;
        EXPECT_FALSE(dat.parse(c.text, reason));
        // Cutting from position 0 cannot throw, and a message shorter than the expected beginning
        // still fails the comparison.
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
        EXPECT_EQ(dat.find(sha1_of("a1b2c3d4e5f60718293a4b5c6d7e8f9001122334"), 1), nullptr);
    }
}

// Gives back the path even when the file could not be opened; the failure is recorded without
// ending the test, because gtest's fatal checks need a function that returns void. Binary mode
// keeps each newline a single byte on every platform.
std::string write_file(const std::string& name, std::string_view text) {
    std::string path = testing::TempDir() + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
}

// The DAT is outside input: a file that it names must never be read into it, by an entity or
// by a DTD.
TEST(DumpDat, NeverReadsAFileThatTheDatNames) {
    const std::string secret = write_file("dump_dat_secret.txt", "SECRET-CONTENT");
    // Were this DTD read, it would give a nameless game the name SECRET-DEFAULT and a rom without
    // a status the status baddump, so both are visible traces of its having been loaded.
    const std::string dtd =
        write_file("dump_dat_secret.dtd", "<!ENTITY secret SYSTEM \"dump_dat_secret.txt\">\n"
                                          "<!ATTLIST game name CDATA \"SECRET-DEFAULT\">\n"
                                          "<!ATTLIST rom status CDATA \"baddump\">\n");
    const std::string rom =
        R"(<rom name="r" size="1" sha1="a1b2c3d4e5f60718293a4b5c6d7e8f9001122334"/>)";

    // Names the same file twice, by its full path in a file: address and by a name relative to the
    // DAT, since a parser may resolve the two differently.
    const std::string entity_dat = write_file(
        "dump_dat_entity.dat",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY secret SYSTEM \"file:" + secret +
            "\">\n<!ENTITY near SYSTEM \"dump_dat_secret.txt\">\n]>\n<datafile><game "
            "name=\"&secret;&near;\">" +
            rom + "</game></datafile>\n");
    DumpDat dat;
    std::string reason;
    EXPECT_FALSE(load_dump_dat(entity_dat.c_str(), dat, reason));
    EXPECT_EQ(reason, "declarations inside its DOCTYPE are not read");

    const std::string dtd_dat =
        write_file("dump_dat_dtd.dat",
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile SYSTEM \"dump_dat_secret.dtd\">\n"
                   "<datafile><game>" +
                       rom + "</game></datafile>\n");
    // A DOCTYPE that only points to an external DTD is accepted, unlike one with declarations
    // inside, so here the proof lies in the values that were read.
    ASSERT_TRUE(load_dump_dat(dtd_dat.c_str(), dat, reason)) << reason;
    const DatRom* found = dat.find(sha1_of("a1b2c3d4e5f60718293a4b5c6d7e8f9001122334"), 1);
    ASSERT_NE(found, nullptr);
    // The game element has no name attribute: the text stays empty and the game is kept, with no
    // default filled in from the DTD.
    EXPECT_EQ(found->game, "");
    EXPECT_EQ(found->status, std::nullopt);

    for (const auto& path : {secret, dtd, entity_dat, dtd_dat}) std::remove(path.c_str());
}

TEST(LoadDumpDat, GivesTheSystemsReasonForAFileThatCannotBeRead) {
    DumpDat dat;
    std::string reason;
    EXPECT_FALSE(load_dump_dat((testing::TempDir() + "missing.dat").c_str(), dat, reason));
    EXPECT_EQ(reason, "No such file or directory");
    // Emptied so that the check below cannot pass on the message of the first failure.
    reason.clear();
    // A directory may fail on opening or only on the first read, depending on the platform, so
    // some reason is required but its wording is not compared.
    EXPECT_FALSE(load_dump_dat(testing::TempDir().c_str(), dat, reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace
} // namespace n64rom
