/*
 * Tests the functions that make output names and paths, with tables of inputs and the exact text
 * wanted. They work on text alone, so no test here touches a file. Each table sets ordinary names
 * beside the edge cases that decide a rule, such as a leading dot, a name with nothing left in it,
 * or a name that Windows reserves. SCOPED_TRACE names the row that failed.
 */
#include "romfix/names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

using n64rom::ByteOrder;

TEST(FileNameInOrder, ReplacesAnImageExtensionElseAppends) {
    struct Case {
        std::string_view name;
        ByteOrder order;
        std::string_view want;
    };
    // Case does not matter for an image extension, and .rom and .bin count as such; anything else,
    // like the .0 of a version or .zip, is kept and the new one is appended. A dot that starts the
    // name starts no extension, so .v64 becomes .v64.z64, while in ..v64 the second dot does and
    // gives ..z64.
    constexpr Case kCases[] = {
        {"game.v64", ByteOrder::BigEndian, "game.z64"},
        {"game.z64", ByteOrder::LittleEndian, "game.n64"},
        {"game.n64", ByteOrder::MiddleEndian, "game.v64"},
        {"game.V64", ByteOrder::BigEndian, "game.z64"},
        {"game.Rom", ByteOrder::BigEndian, "game.z64"},
        {"game.BIN", ByteOrder::BigEndian, "game.z64"},
        {"game.z64", ByteOrder::BigEndian, "game.z64"},
        {"Mario v1.0", ByteOrder::BigEndian, "Mario v1.0.z64"},
        {"game.zip", ByteOrder::BigEndian, "game.zip.z64"},
        {"game.v64.bak", ByteOrder::BigEndian, "game.v64.bak.z64"},
        {"a.tar.n64", ByteOrder::BigEndian, "a.tar.z64"},
        {".v64", ByteOrder::BigEndian, ".v64.z64"},
        {"..v64", ByteOrder::BigEndian, "..z64"},
        {"game.", ByteOrder::BigEndian, "game..z64"},
        {"game", ByteOrder::MiddleEndian, "game.v64"},
        {"ゲーム.v64", ByteOrder::BigEndian, "ゲーム.z64"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(romfix::file_name_in_order(c.name, c.order), c.want);
    }
}

TEST(MemberFileName, KeepsOnlyTheLastPartOfTheName) {
    // Both slashes and a drive prefix end a part, on any platform. A last part that is empty, "."
    // or ".." names no file and gives nullopt, while "..." is an ordinary name.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"x.v64", "x.v64"},
        {"sub/../x.v64", "x.v64"},
        {"C:\\x.v64", "x.v64"},
        {"C:x.v64", "x.v64"},
        {"../../x.v64", "x.v64"},
        {"/etc/x", "x"},
        {"a\\b/c d.n64", "c d.n64"},
        {"", std::nullopt},
        {"sub/", std::nullopt},
        {"sub/.", std::nullopt},
        {"..", std::nullopt},
        {"a\\..", std::nullopt},
        {"...", "..."},
    };
    for (const auto& [member, want] : cases) {
        SCOPED_TRACE(member);
        const std::optional<std::string> got = romfix::member_file_name(member);
        EXPECT_EQ(got ? std::optional<std::string_view>(*got) : std::nullopt, want);
    }
}

TEST(GzipImageName, DropsALastGz) {
    EXPECT_EQ(romfix::gzip_image_name("a.v64.gz"), "a.v64");
    EXPECT_EQ(romfix::gzip_image_name("a.GZ"), "a");
    // Dropping the extension here would leave an empty name, so it stays.
    EXPECT_EQ(romfix::gzip_image_name(".gz"), ".gz");
    EXPECT_EQ(romfix::gzip_image_name("a.tgz"), "a.tgz");
    EXPECT_EQ(romfix::gzip_image_name("a.v64"), "a.v64");
}

TEST(ZipFileName, ReplacesTheLastExtension) {
    constexpr std::pair<std::string_view, std::string_view> kCases[] = {
        {"x.z64", "x.zip"},         {"Super Mario 64 (USA).z64", "Super Mario 64 (USA).zip"},
        {"a.tar.n64", "a.tar.zip"}, {".v64.z64", ".v64.zip"},
        {"..z64", "..zip"},         {"ゲーム (日本).v64", "ゲーム (日本).zip"},
    };
    for (const auto& [name, want] : kCases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(romfix::zip_file_name(name), want);
    }
}

TEST(TitleFileName, HoldsOnlyWhatAWindowsNameMayHold) {
    struct Case {
        std::string_view title;
        std::optional<std::string_view> want;
    };
    // Bytes that are not UTF-8 are read as Latin-1: a lone E9 becomes C3 A9, while a valid C3 A9
    // is kept. A reserved device name gets its underscore before the first dot, so nul.txt becomes
    // nul_.txt, but COM10 and CONSOLE are not reserved. The length of 11 keeps the zero byte
    // inside the title, where a plain literal would end.
    const Case kCases[] = {
        {"Game (V1.1)", "Game (V1.1).z64"},
        {"Zelda: Ocarina <\"Master\"> a/b\\c|d?e*f", "Zelda_ Ocarina __Master__ a_b_c_d_e_f.z64"},
        {std::string_view("tab\there\x1F\0x", 11), "tab_here__x.z64"},
        {"Pok\xE9mon Stadium", "Pok\xC3\xA9mon Stadium.z64"},
        {"Pok\xC3\xA9mon Stadium", "Pok\xC3\xA9mon Stadium.z64"},
        {"\xC4\xFF", "\xC3\x84\xC3\xBF.z64"},
        {"ゼルダの伝説", "ゼルダの伝説.z64"},
        {"trailing. . ", "trailing.z64"},
        {"nul.txt", "nul_.txt.z64"},
        {"CON", "CON_.z64"},
        {"Com1.part", "Com1_.part.z64"},
        {"lpt9", "lpt9_.z64"},
        {"COM\xC2\xB9", "COM\xC2\xB9_.z64"},
        {"CONSOLE", "CONSOLE.z64"},
        {"COM10", "COM10.z64"},
        {"my nul", "my nul.z64"},
        {"", std::nullopt},
        {" . .", std::nullopt},
        {"..", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        const std::optional<std::string> name =
            romfix::title_file_name(c.title, ByteOrder::BigEndian);
        // Both sides have a value or neither has after this, which the dereferences below rely on.
        ASSERT_EQ(name.has_value(), c.want.has_value());
        if (name) {
            EXPECT_EQ(*name, *c.want);
        }
    }
    EXPECT_EQ(romfix::title_file_name("Game", ByteOrder::MiddleEndian), "Game.v64");
}

TEST(NormalisedPath, GivesOneTextForEachSpellingOfAPath) {
    struct Case {
        std::string_view path, want;
    };
    // A ".." takes away the part before it. With none left it stays in a relative path but
    // vanishes at the root, so /x/../../a.z64 gives /a.z64. A path that comes to nothing is
    // written as ".".
    constexpr Case kCases[] = {
        {"a.z64", "a.z64"},
        {"./a.z64", "a.z64"},
        {"out//sub/./a.z64", "out/sub/a.z64"},
        {"out/../a.z64", "a.z64"},
        {"../a.z64", "../a.z64"},
        {"/x/../../a.z64", "/a.z64"},
        {"a/b/../../c", "c"},
        {"./", "."},
        {"/", "/"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(romfix::normalised_path(c.path), c.want);
    }
}

} // namespace
