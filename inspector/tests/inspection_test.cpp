/*
 * Builds image reports by hand, or lets examine_head fill them from fixture images, and compares
 * what the library makes of them with exact text, JSON and CSV. Small helpers layer the cases: a
 * plain read report gains a checksum result, then a chip, then digests and lookup results, and
 * each test changes just the fields it is about. The wanted strings repeat the sample's values in
 * other notations, so a change to the sample must be carried through them. The later tests cover
 * how header bytes, file names and database texts become UTF-8, and which reports count as a pass.
 */
#include "hdrpeek/inspection.hpp"

#include "image_builder.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hdrpeek {
namespace {

using namespace n64rom;

// The base of most reports here, and its values come back in the wanted strings: crc1 0x3C1F9A27
// is 1008704039 in JSON, boot_sum 0x57C85244 is 1472746052, and country code 0x45 is 69. The name
// is padded with spaces to 20 characters, and the outputs are expected to drop that padding.
ImageReport sample_report() {
    ImageReport report;
    report.status = ImageStatus::Read;
    RomHeaderInfo& info = report.info;
    info.byte_order = ByteOrder::MiddleEndian;
    info.name = {"STARFALL ORCHARD    "};
    info.country_code = 0x45;
    info.version = 0;
    info.manufacturer = 0x4E;
    info.serial = {"NSOE"};
    info.size = 0x200000;
    info.entry_point = 0x80000400;
    info.crc1 = 0x3C1F9A27;
    info.crc2 = 0xD48E6B05;
    info.boot_sum = 0x57C85244;
    // Its boot code is no chip's own, so the sum names its chip, as examine_head would.
    report.chip = Chip::Cic6102;
    report.boot_code = BootCode::Sum;
    return report;
}

// The computed words may stay zero for a status other than Ok or Bad, since the outputs are
// expected to show them for those two alone.
ImageReport checked(ChecksumStatus status, std::uint32_t crc1 = 0, std::uint32_t crc2 = 0) {
    ImageReport report = sample_report();
    report.checked = true;
    report.checksum = {status, {crc1, crc2}};
    return report;
}

// A checked report of `chip`, named by its CRC-32, at `entry_point`.
ImageReport checked_chip(ChecksumStatus status, Chip chip, std::uint32_t entry_point = 0x80000400) {
    // Starts from the sample, so the header fields other than the entry point, boot_sum included,
    // still belong to the sample and not to `chip`.
    ImageReport report = checked(status);
    report.chip = chip;
    report.boot_code = BootCode::Nintendo;
    report.info.entry_point = entry_point;
    return report;
}

// A checked report of a 6102 that a boot code of its own names.
ImageReport checked_own(ChecksumStatus status) {
    // Takes the chip and the default entry point from checked_chip, then replaces the Nintendo
    // boot code that it set; the order of the two steps matters.
    ImageReport report = checked_chip(status, Chip::Cic6102);
    report.boot_code = BootCode::Own;
    return report;
}

// Leaves every other field at its default, because a failure is expected to be written from the
// status and the file name alone.
ImageReport with_status(ImageStatus status) {
    ImageReport report;
    report.status = status;
    return report;
}

// The writer appends to the string it is given, so each call starts from an empty one and returns
// a single report.
std::string text(const ImageReport& report, std::string_view name = "a.v64") {
    std::string out;
    append_text_report(out, name, report);
    return out;
}

// The result keeps the newline that ends the line, so wanted strings must end with it too.
std::string json(const ImageReport& report, std::string_view name = "a.v64") {
    std::string out;
    append_json_line(out, name, report);
    return out;
}

// The text after the report's CIC line: the checksum line, if any.
std::string after_report(const ImageReport& report) {
    // Should the CIC label ever change, find gives npos, the npos + 1 below wraps to 0 and the
    // whole report comes back, so even the case that wants an empty string fails instead of
    // passing by accident.
    const std::string all = text(report);
    const std::size_t cic = all.find("CIC Chip      : ");
    return all.substr(all.find('\n', cic) + 1);
}

TEST(TextReport, EndsACheckedReportWithTheChecksumLine) {
    struct Case {
        ImageReport report;
        std::string_view want;
    };
    // The byte counts are the ends of the range a checksum needs: 1052672 is 0x101000, the 0x1000
    // byte head and one megabyte, and 4190208 is 0x3FF000. The longer one takes both the 5101 and
    // the entry point 0x80100400: a 5101 at the default entry point, or a 7102 at 0x80100400,
    // keeps the shorter one.
    const Case cases[] = {
        {sample_report(), ""},
        {checked(ChecksumStatus::Ok, 0x3C1F9A27, 0xD48E6B05), "Checksum      : OK\n"},
        {checked(ChecksumStatus::Bad, 0x0000ABCD, 0xFFFFFFFF),
         "Checksum      : BAD, computed 0x0000ABCD 0xFFFFFFFF\n"},
        {checked(ChecksumStatus::UnknownCic), "Checksum      : not checked, unknown CIC\n"},
        {checked(ChecksumStatus::Short),
         "Checksum      : not checked, image shorter than 1052672 bytes\n"},
        {checked_chip(ChecksumStatus::Short, Chip::Cic5101),
         "Checksum      : not checked, image shorter than 1052672 bytes\n"},
        {checked_chip(ChecksumStatus::Short, Chip::Cic5101, 0x80100400),
         "Checksum      : not checked, image shorter than 4190208 bytes\n"},
        {checked_chip(ChecksumStatus::Short, Chip::Cic7102, 0x80100400),
         "Checksum      : not checked, image shorter than 1052672 bytes\n"},
        {checked_chip(ChecksumStatus::NoChecksum, Chip::Cic8303),
         "Checksum      : not checked, no known checksum for CIC-NUS-8303\n"},
        {checked_chip(ChecksumStatus::NoChecksum, Chip::Cic5167),
         "Checksum      : not checked, no known checksum for CIC-NUS-5167\n"},
        {checked_own(ChecksumStatus::OwnBootCode),
         "Checksum      : not checked, boot code of its own\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(after_report(c.report), c.want);
    }
}

// Every run with an option names the chip that the boot code was identified as; the classic run
// names it by the sum table alone, as it always has.
TEST(ChipLine, NamesTheIdentifiedChipInEveryStyleButTheClassicOne) {
    // The classic line is expected to be "Unknown" with the sum for each of these rows, so a row
    // whose boot sum is in the sum table would fail here.
    for (const fixture::ChipCase& row : fixture::kChipCases) {
        const std::string name = "CIC-NUS-" + std::string(row.chip);
        const fixture::ConsoleImage image = fixture::chip_image(row, false, 0);
        std::uint32_t sum = 0;
        // Adds the 1008 big-endian words from 0x40 to the end of the head in console order, with
        // unsigned wraparound. The one sum must serve all three stored orders.
        for (std::size_t offset = 0x40; offset < 0x1000; offset += 4) {
            sum += fixture::be32_at(image.bytes(), offset);
        }
        // The line takes 35 characters and a terminator, so 48 leaves room; a longer label would
        // be cut by snprintf and then no longer match up to its newline.
        std::array<char, 48> classic_line{};
        std::snprintf(classic_line.data(), classic_line.size(), "CIC Chip      : Unknown 0x%08X\n",
                      static_cast<unsigned>(sum));
        for (const fixture::StoredOrder& order : fixture::kStoredOrders) {
            SCOPED_TRACE(name + " " + std::string(order.extension));
            // Only the head is stored, while examine_head is told a length of 0x101000: the length
            // travels apart from the bytes, so the image need not be there in full.
            const std::vector<std::uint8_t> file =
                fixture::stored(image.bytes(), order, kImageHeadSize);
            ImageReport report;
            examine_head({file, 0x101000}, report);
            // Passes no optional parts and marks the image as the first, so that the four styles
            // differ in nothing but the style.
            const auto output = [&](OutputStyle style) {
                std::string out;
                append_image_output(out, style, {}, "a", report, true);
                return out;
            };
            EXPECT_NE(output(OutputStyle::Classic).find(classic_line.data()), std::string::npos);
            EXPECT_NE(output(OutputStyle::Text).find("CIC Chip      : " + name + "\n"),
                      std::string::npos);
            EXPECT_NE(output(OutputStyle::Json)
                          .find("\"cic\":\"" + name + "\",\"boot_code\":\"nintendo\","),
                      std::string::npos);
            // The comma on each side makes the match a whole field, so a longer value that merely
            // contains the name does not count.
            EXPECT_NE(output(OutputStyle::Csv).find("," + name + ","), std::string::npos);
            // The boot code is the last CSV column, so it can be checked at the end of the record.
            EXPECT_TRUE(output(OutputStyle::Csv).ends_with(",nintendo\r\n"));
        }
    }
}

TEST(TextReport, GivesTheInputLineOrTheOneLineOfAFailure) {
    // The name is printed as given, even one that starts with a dash. An empty name leaves the
    // line starting with the space that separates it from the message.
    EXPECT_EQ(text(with_status(ImageStatus::NotFound), "-x.z64"), "-x.z64 not found\n");
    EXPECT_EQ(text(with_status(ImageStatus::NotRom), ""), " not a N64 ROM File !\n");
    EXPECT_TRUE(text(sample_report()).starts_with("Input File = a.v64\n\nRom Format    : Doctor"));
}

TEST(ImageOutput, SeparatesTheImagesOfEachStyleItsOwnWay) {
    struct Case {
        OutputStyle style;
        ImageStatus status;
        bool first;
        std::string_view want_start, want_end;
    };
    // Classic adds its key prompt after an image that was read, but not after a failure. Text puts
    // an empty line before every image but the first, failures included. JSON puts nothing between
    // lines, even when the image is not the first.
    constexpr Case cases[] = {
        {OutputStyle::Classic, ImageStatus::Read, true, "Input",
         "6102\nPress any key to continue\n"},
        {OutputStyle::Classic, ImageStatus::NotRom, true, "a.v64", "ROM File !\n"},
        {OutputStyle::Text, ImageStatus::Read, true, "Input", "6102\n"},
        {OutputStyle::Text, ImageStatus::Read, false, "\nInput", "6102\n"},
        {OutputStyle::Text, ImageStatus::NotFound, false, "\na.v64", "not found\n"},
        {OutputStyle::Json, ImageStatus::NotFound, false, "{\"file\"", "}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.want_start) + "..." + std::string(c.want_end));
        // Only the status is changed, so the failing cases still carry a full header; their output
        // shows that the status decides and the header is ignored.
        ImageReport report = sample_report();
        report.status = c.status;
        std::string out;
        append_image_output(out, c.style, "a.v64", report, c.first);
        EXPECT_TRUE(out.starts_with(c.want_start)) << out;
        EXPECT_TRUE(out.ends_with(c.want_end)) << out;
    }
}

TEST(JsonLine, WritesTheMembersInTheirOrder) {
    // Compares the whole line, so both the order of the members and the absence of a checksum
    // member are pinned. The header words are decimal numbers: the entry point 0x80000400 becomes
    // 2147484672, and the size 0x200000 becomes 2097152. Version 0 reads as "1.0".
    EXPECT_EQ(json(sample_report()),
              R"({"file":"a.v64","format":"v64","name":"STARFALL ORCHARD","country":"USA",)"
              R"("version":"1.0","manufacturer":"Nintendo","serial":"NUS-NSOE-USA",)"
              R"("cic":"CIC-NUS-6102","boot_code":"sum","country_code":69,"size":2097152,)"
              R"("entry_point":2147484672,"crc1":1008704039,"crc2":3566103301,)"
              R"("boot_sum":1472746052})"
              "\n");
}

TEST(JsonLine, GivesTheComputedWordsOnlyWhenComputed) {
    struct Case {
        ImageReport report;
        std::string_view want_end;
    };
    // The cases without computed words start their wanted end at boot_sum, which proves that
    // nothing stands between it and the checksum and that crc1 and crc2 are left out, not written
    // as 0. The value 4294967295 shows that a word is written unsigned.
    const Case cases[] = {
        {checked(ChecksumStatus::Ok, 1, 2), R"("checksum":{"status":"ok","crc1":1,"crc2":2}})"},
        {checked(ChecksumStatus::Bad, 0xFFFFFFFF, 0),
         R"("checksum":{"status":"bad","crc1":4294967295,"crc2":0}})"},
        {checked(ChecksumStatus::UnknownCic),
         R"("boot_sum":1472746052,"checksum":{"status":"unknown cic"}})"},
        {checked(ChecksumStatus::Short), R"("boot_sum":1472746052,"checksum":{"status":"short"}})"},
        {checked_chip(ChecksumStatus::NoChecksum, Chip::Cic8401),
         R"("boot_sum":1472746052,"checksum":{"status":"no checksum"}})"},
        {checked_own(ChecksumStatus::OwnBootCode),
         R"("boot_sum":1472746052,"checksum":{"status":"own boot code"}})"},
    };
    // The report is added to the message because ends_with alone would only say false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want_end);
        EXPECT_TRUE(json(c.report).ends_with(std::string(c.want_end) + "\n")) << json(c.report);
    }
}

// A failed image gets no header members at all. The quote in the second name checks that names are
// escaped.
TEST(JsonLine, WritesAFailureAsTheFileAndItsError) {
    EXPECT_EQ(json(with_status(ImageStatus::NotFound), "-"),
              "{\"file\":\"-\",\"error\":\"not found\"}\n");
    EXPECT_EQ(json(with_status(ImageStatus::NotRom), "x\"y"),
              "{\"file\":\"x\\\"y\",\"error\":\"not a N64 ROM\"}\n");
    // With a failure text set, that text is the error, and the member stands between the file and
    // the error.
    ImageReport damaged;
    damaged.read_failed = true;
    damaged.failure = "damaged member: size";
    damaged.member = "sub/a.v64";
    EXPECT_EQ(json(damaged, "roms.zip"),
              R"({"file":"roms.zip","member":"sub/a.v64","error":"damaged member: size"})"
              "\n");
}

// Text joins the archive and the member with '#', while JSON keeps them as two members, so a '#'
// in either name stays unambiguous there.
TEST(Reports, NameAMemberAfterItsArchive) {
    ImageReport report = sample_report();
    report.member = "Starfall (U).z64";
    EXPECT_TRUE(json(report, "roms/s.zip")
                    .starts_with(R"({"file":"roms/s.zip","member":"Starfall (U).z64","format")"));
    std::string out;
    append_text_report(out, "roms/s.zip", report);
    EXPECT_TRUE(out.starts_with("Input File = roms/s.zip#Starfall (U).z64\n\n")) << out;
}

TEST(JsonLine, TakesEachTextFromItsReportLine) {
    ImageReport report = sample_report();
    report.info.byte_order = ByteOrder::LittleEndian;
    // The name ends at the zero byte, so HIDDEN must not appear. The two spaces before the zero
    // are dropped as padding, but the leading space and the inner tab stay.
    report.info.name = {" A\tB\"\\  \0 HIDDEN"};
    report.info.country_code = -1;
    report.info.version = 10;
    report.info.manufacturer = 0x4D;
    // Two characters outside printable ASCII: 0xE9 must come out as U+00E9 and 0x7F as itself.
    report.info.serial = {'N', '\xE9', '\x7F', 'E'};
    report.info.boot_sum = 0x1A2B3C4D;
    // Without a chip the cic text falls back to the boot sum set just above.
    report.chip = std::nullopt;
    const auto line = nlohmann::ordered_json::parse(json(report));
    EXPECT_EQ(line["format"], "n64");
    EXPECT_EQ(line["name"], " A\tB\"\\");
    EXPECT_EQ(line["country"], "Unknown 0xFFFFFFFF");
    EXPECT_EQ(line["country_code"], -1);
    EXPECT_EQ(line["version"], "Unknown");
    EXPECT_EQ(line["manufacturer"], "Unknown 0x4D");
    // The literal is split after \x7F because a hex escape takes every hex digit that follows, and
    // the E would otherwise become part of it.
    EXPECT_EQ(line["serial"], "NUS-N\u00E9\x7F"
                              "E-???");
    EXPECT_EQ(line["cic"], "Unknown 0x1A2B3C4D");
}

// Every byte that a header text can hold gives one code point of its value, and the line stays
// valid UTF-8, so the strict writer never throws.
TEST(JsonLine, WritesEveryNameByteAsTheCodePointOfItsValue) {
    // Starts at 1 because a zero byte ends the name and would leave nothing to compare.
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        ImageReport report = sample_report();
        // Clears the sample name first, so that zero bytes follow the two characters set below and
        // end the name there.
        report.info.name = {};
        report.info.name[0] = static_cast<char>(byte);
        // The full stop protects byte 0x20: as the last character a space would be dropped as
        // padding, and the comparison would fail.
        report.info.name[1] = '.';
        std::string line;
        ASSERT_NO_THROW(line = json(report));
        const auto name = nlohmann::json::parse(line)["name"].get<std::string>();
        std::string want;
        // Uses the library's own mapping for the wanted text; that mapping is checked against
        // literal bytes in the CodePoints test.
        append_code_points(want, std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(name, want + ".");
    }
}

TEST(CodePoints, MapEachByteToTheCodePointOfItsValue) {
    // A byte of 0x80 or more takes two bytes of UTF-8: 0xE3 becomes C3 A3. The last case is itself
    // valid UTF-8 for one character, yet is still mapped byte by byte, since this function does
    // not look for sequences.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"AZ ~", "AZ ~"},
        {"\x01\x1F\x7F", "\x01\x1F\x7F"},
        {"\x80\xBF\xC0\xFF", "\xC2\x80\xC2\xBF\xC3\x80\xC3\xBF"},
        {"\xE3\x81\x82", "\xC3\xA3\xC2\x81\xC2\x82"},
    };
    for (const auto& [bytes, want] : cases) {
        std::string out;
        append_code_points(out, bytes);
        EXPECT_EQ(out, want);
    }
}

TEST(FileNames, KeepWellFormedUtf8AndMapEveryOtherByte) {
    // The edges of well-formed UTF-8: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80
    // 80 lies just past it. C0 AF and E0 9F BF are overlong forms, ED A0 80 is a surrogate, and E3
    // 82 is cut short. In the last case only the stray FF is mapped, and the valid pair after it
    // stays.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain.z64", "plain.z64"},
        {"caf\xC3\xA9.z64", "caf\xC3\xA9.z64"},
        {"caf\xE9.z64", "caf\xC3\xA9.z64"},
        {"\xE3\x82\xBC\xE3\x83\xAB", "\xE3\x82\xBC\xE3\x83\xAB"},
        {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\xE3\x82", "\xC3\xA3\xC2\x82"},
        {"\xE3\x82z", "\xC3\xA3\xC2\x82z"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xE0\x9F\xBF", "\xC3\xA0\xC2\x9F\xC2\xBF"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"\xF5\x80\x80\x80", "\xC3\xB5\xC2\x80\xC2\x80\xC2\x80"},
        {"\x80", "\xC2\x80"},
        {"\xFF\xC3\xA9", "\xC3\xBF\xC3\xA9"},
    };
    for (const auto& [bytes, want] : cases) {
        SCOPED_TRACE(bytes);
        std::string out;
        append_utf8_or_code_points(out, bytes);
        EXPECT_EQ(out, want);
        // The JSON writer throws on invalid UTF-8, so each name is also sent through a whole line
        // to show that it is converted before it gets there.
        EXPECT_NO_THROW((void)json(with_status(ImageStatus::NotFound), bytes));
    }
}

// Entries and roms as the readers give them, which the reports point into; made once, on first
// use.
struct Lookups {
    SettingsEntry both_lines{"Starfall Orchard (U)", "Compatible"};
    SettingsEntry name_only{"Starfall Orchard (U)", std::nullopt};
    // An entry that exists but has neither line; the reports must tell it apart from having no
    // entry, which is a null pointer.
    SettingsEntry neither{};
    // One name with a Latin-1 byte, quotes and a comma, so that it needs conversion in JSON and
    // CSV, escaping in JSON and quoting in CSV.
    SettingsEntry latin1_name{"Caf\xE9 \"Orchard\", the (U)", std::nullopt};
    DatRom good_rom{
        "Starfall Orchard (USA)", "Starfall Orchard (USA).z64", std::nullopt, 0x200000, {}};
    DatRom bad_rom{
        "Starfall, \"Orchard\" (Japan)", "Starfall (Japan).z64", "baddump", 0x200000, {}};
};

// Reports keep the addresses of these members, so the object must outlive them. Returned by value,
// it would be gone at the end of the expression that built the report, leaving the pointers
// dangling.
const Lookups& lookups() {
    static const Lookups made;
    return made;
}

// Turns on the checksum, the digests, the database and the DAT. The values go by position: the
// third alone, for example, adds the rdb columns in the CSV header test.
constexpr OutputParts kAllParts{true, true, true, true};

// A null `entry` stands for a database that was asked and has no entry, and a null `rom` for an
// image that is not in the DAT; both lookups are marked as asked either way. The CRC-32 and the
// first MD5 bytes begin with zeros, so a writer that drops leading zeros is caught. The key comes
// from the sample's crc1, crc2 and country code: 3C1F9A27-D48E6B05-C:45.
ImageReport with_parts(const SettingsEntry* entry, const DatRom* rom) {
    ImageReport report = checked(ChecksumStatus::Ok, 0x3C1F9A27, 0xD48E6B05);
    report.digested = true;
    report.digests.crc32 = 0x0BADF00D;
    for (std::size_t i = 0; i < report.digests.md5.size(); ++i) {
        report.digests.md5[i] = static_cast<std::uint8_t>(i);
    }
    report.digests.sha1.fill(0xAB);
    report.database = {true, settings_key(report.info), entry};
    report.dat = {true, rom};
    return report;
}

// The text after the checksum line.
std::string text_parts(const ImageReport& report) {
    std::string out;
    append_image_output(out, OutputStyle::Text, kAllParts, "a.v64", report, true);
    // 19 is the length of the line searched for, its newline included; change the two together.
    return out.substr(out.find("Checksum      : OK\n") + 19);
}

TEST(TextParts, FollowTheChecksumLineInTheirOrder) {
    const std::string digests = "CRC32         : 0badf00d\n"
                                "MD5           : 000102030405060708090a0b0c0d0e0f\n"
                                "SHA-1         : abababababababababababababababababababab\n";
    // The four outcomes of the database lookup give different lines: name and status, name alone,
    // "entry" with the key when the entry has neither, and "no entry" with the key. A rom marked
    // baddump adds "(bad dump)" to its game name.
    const std::pair<ImageReport, std::string> cases[] = {
        {with_parts(&lookups().both_lines, &lookups().good_rom),
         digests + "Good Name     : Starfall Orchard (U)\nStatus        : Compatible\n"
                   "Dump          : Starfall Orchard (USA)\n"},
        {with_parts(&lookups().name_only, &lookups().bad_rom),
         digests + "Good Name     : Starfall Orchard (U)\n"
                   "Dump          : Starfall, \"Orchard\" (Japan) (bad dump)\n"},
        {with_parts(&lookups().neither, nullptr),
         digests + "Database      : entry 3C1F9A27-D48E6B05-C:45\n"
                   "Dump          : not in the DAT\n"},
        {with_parts(nullptr, nullptr), digests + "Database      : no entry 3C1F9A27-D48E6B05-C:45\n"
                                                 "Dump          : not in the DAT\n"},
        // Text prints a database's bytes as they stand.
        {with_parts(&lookups().latin1_name, &lookups().good_rom),
         digests + "Good Name     : Caf\xE9 \"Orchard\", the (U)\n"
                   "Dump          : Starfall Orchard (USA)\n"},
    };
    for (const auto& [report, want] : cases) {
        SCOPED_TRACE(want);
        EXPECT_EQ(text_parts(report), want);
    }
}

TEST(JsonParts, FollowTheChecksumMemberInTheirOrder) {
    // The raw strings use the delimiter j because names such as "Starfall Orchard (U)" put a
    // closing bracket right before a quote, which would end a plain raw string.
    const std::string digests = R"j("crc32":"0badf00d","md5":"000102030405060708090a0b0c0d0e0f",)j"
                                R"j("sha1":"abababababababababababababababababababab",)j";
    // A found entry or rom writes null for a status it lacks. A missing entry gives found as false
    // with no further members, and a missing rom makes the whole dat member null.
    const std::pair<ImageReport, std::string> cases[] = {
        {with_parts(&lookups().both_lines, &lookups().good_rom),
         digests + R"j("rdb":{"key":"3C1F9A27-D48E6B05-C:45","found":true,)j"
                   R"j("good_name":"Starfall Orchard (U)","status":"Compatible"},)j"
                   R"j("dat":{"game":"Starfall Orchard (USA)","rom":"Starfall Orchard (USA).z64",)j"
                   R"j("status":null}})j"},
        {with_parts(&lookups().latin1_name, &lookups().bad_rom),
         digests +
             R"j("rdb":{"key":"3C1F9A27-D48E6B05-C:45","found":true,)j"
             "\"good_name\":\"Caf\xC3\xA9 \\\"Orchard\\\", the (U)\",\"status\":null},"
             R"j("dat":{"game":"Starfall, \"Orchard\" (Japan)","rom":"Starfall (Japan).z64",)j"
             R"j("status":"baddump"}})j"},
        {with_parts(nullptr, nullptr),
         digests + R"j("rdb":{"key":"3C1F9A27-D48E6B05-C:45","found":false},"dat":null})j"},
    };
    for (const auto& [report, want] : cases) {
        SCOPED_TRACE(want);
        std::string out;
        append_json_line(out, kAllParts, "a.v64", report);
        const std::string checksum =
            R"j("checksum":{"status":"ok","crc1":1008704039,"crc2":3566103301},)j";
        // Stops the test here, because the substr below would otherwise work from npos and wrap to
        // a meaningless position.
        ASSERT_NE(out.find(checksum), std::string::npos) << out;
        EXPECT_EQ(out.substr(out.find(checksum) + checksum.size()), want + "\n");
    }
}

TEST(DatabaseTexts, AreUtf8WhenValidElseLatin1) {
    // Unlike a file name, which is mapped only where it is malformed, a database text is judged as
    // a whole. In the third case the lone E9 at the end turns the earlier C3 A9 into C3 83 C2 A9
    // as well.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Pok\xC3\xA9mon", "Pok\xC3\xA9mon"},
        {"Pok\xE9mon", "Pok\xC3\xA9mon"},
        // One stray byte makes the whole text Latin-1, its other bytes too.
        {"\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},
        {"", ""},
    };
    for (const auto& [bytes, want] : cases) {
        SCOPED_TRACE(bytes);
        std::string out;
        append_database_text(out, bytes);
        EXPECT_EQ(out, want);
    }
}

TEST(Csv, HasTheColumnsOfTheParts) {
    // The columns of the parts go between boot_sum and error, so error, member and boot_code are
    // last in every header. There are 17 columns without parts and 29 with all of them.
    const std::pair<OutputParts, std::string_view> cases[] = {
        {{},
         "file,format,name,country,version,manufacturer,serial,cic,country_code,size,"
         "entry_point,crc1,crc2,boot_sum,error,member,boot_code\r\n"},
        {kAllParts, "file,format,name,country,version,manufacturer,serial,cic,country_code,size,"
                    "entry_point,crc1,crc2,boot_sum,checksum,computed_crc1,computed_crc2,crc32,md5,"
                    "sha1,rdb_key,rdb_found,good_name,status,dat_game,dat_status,error,member,"
                    "boot_code\r\n"},
        {{false, false, true, false},
         "file,format,name,country,version,manufacturer,serial,cic,country_code,size,"
         "entry_point,crc1,crc2,boot_sum,rdb_key,rdb_found,good_name,status,error,member,"
         "boot_code\r\n"},
    };
    for (const auto& [parts, want] : cases) {
        std::string out;
        append_csv_header(out, parts);
        EXPECT_EQ(out, want);
    }
}

TEST(Csv, QuotesOnlyTheFieldsThatNeedIt) {
    std::string out;
    // Covers a comma in the file name and quotes in two looked-up names, which are doubled inside
    // the quoted field. The entry has no status, so its field is empty, as are error and member
    // before the final "sum".
    append_csv_record(out, kAllParts, "a,b.v64",
                      with_parts(&lookups().latin1_name, &lookups().bad_rom));
    EXPECT_EQ(out, "\"a,b.v64\",v64,STARFALL ORCHARD,USA,1.0,Nintendo,NUS-NSOE-USA,CIC-NUS-6102,69,"
                   "2097152,0x80000400,0x3C1F9A27,0xD48E6B05,0x57C85244,ok,0x3C1F9A27,0xD48E6B05,"
                   "0badf00d,000102030405060708090a0b0c0d0e0f,"
                   "abababababababababababababababababababab,3C1F9A27-D48E6B05-C:45,true,"
                   "\"Caf\xC3\xA9 \"\"Orchard\"\", the (U)\",,"
                   "\"Starfall, \"\"Orchard\"\" (Japan)\",baddump,,,sum\r\n");
    // The record writer appends, so the string is emptied before each new record.
    out.clear();
    // Line breaks in a name force quotes too and stay as they are. The other fields are left
    // empty, but their commas remain: 26 columns come before the error when all parts are on.
    append_csv_record(out, kAllParts, "line\nend\r.z64", with_status(ImageStatus::NotRom));
    EXPECT_EQ(out, "\"line\nend\r.z64\",,,,,,,,,,,,,,,,,,,,,,,,,,not a N64 ROM,,\r\n");
    // The report is filled in completely before it is marked unread, which shows that a read error
    // blanks the header fields, boot code included. With no failure text set, the error is "read
    // error".
    ImageReport unread = with_parts(&lookups().both_lines, &lookups().good_rom);
    unread.read_failed = true;
    out.clear();
    append_csv_record(out, {}, "q\"uote", unread);
    EXPECT_EQ(out, "\"q\"\"uote\",,,,,,,,,,,,,,read error,,\r\n");
    // A member of an archive: the archive is the file, the member comes after the error.
    unread.failure = "damaged member: CRC-32";
    unread.member = "sub/a,b.z64";
    out.clear();
    append_csv_record(out, {}, "roms.zip", unread);
    EXPECT_EQ(out, "roms.zip,,,,,,,,,,,,,,damaged member: CRC-32,\"sub/a,b.z64\",\r\n");
    // A member that was read leaves the error empty, so two commas stand between the boot sum and
    // the member's name.
    ImageReport inside = sample_report();
    inside.member = "Starfall (U).z64";
    out.clear();
    append_csv_record(out, {}, "roms.zip", inside);
    EXPECT_EQ(out.substr(0, 13), "roms.zip,v64,");
    EXPECT_TRUE(out.ends_with(",0x57C85244,,Starfall (U).z64,sum\r\n")) << out;
}

// The text names the chip of a boot code of its own with a note; JSON and CSV say how each chip
// was named, and nothing for an unknown one; the classic report names the chip by its sum as
// before, whatever named it.
TEST(BootCode, SaysInEveryOutputHowTheChipWasNamed) {
    struct Case {
        std::optional<Chip> chip;
        BootCode boot_code;
        std::uint32_t sum;
        std::string_view text, json, csv, classic;
    };
    // Cases where chip and sum disagree show which of them each output follows. The 8401 has a sum
    // that the classic report cannot name, so that report prints "Unknown 0x1A2B3C4D" while the
    // others name the chip. The last case sets a boot code but no chip: JSON must give null and
    // CSV an empty field.
    const Case cases[] = {
        {Chip::Cic6102, BootCode::Nintendo, 0x57C85244, "CIC-NUS-6102\n",
         R"("cic":"CIC-NUS-6102","boot_code":"nintendo",)", ",nintendo\r\n", "CIC-NUS-6102\n"},
        {Chip::Cic6102, BootCode::Own, 0x57C85244, "CIC-NUS-6102 (boot code of its own)\n",
         R"("cic":"CIC-NUS-6102","boot_code":"own",)", ",own\r\n", "CIC-NUS-6102\n"},
        {Chip::Cic8401, BootCode::Own, 0x1A2B3C4D, "CIC-NUS-8401 (boot code of its own)\n",
         R"("cic":"CIC-NUS-8401","boot_code":"own",)", ",own\r\n", "Unknown 0x1A2B3C4D\n"},
        {Chip::Cic6103, BootCode::Sum, 0x497E414B, "CIC-NUS-6103\n",
         R"("cic":"CIC-NUS-6103","boot_code":"sum",)", ",sum\r\n", "CIC-NUS-6103\n"},
        {std::nullopt, BootCode::Nintendo, 0x1A2B3C4D, "Unknown 0x1A2B3C4D\n",
         R"("cic":"Unknown 0x1A2B3C4D","boot_code":null,)", ",\r\n", "Unknown 0x1A2B3C4D\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImageReport report = sample_report();
        report.chip = c.chip;
        report.boot_code = c.boot_code;
        report.info.boot_sum = c.sum;
        const auto output = [&](OutputStyle style) {
            std::string out;
            append_image_output(out, style, {}, "a.v64", report, true);
            return out;
        };
        // The newline in front ties the label to the start of a line, and the newline that ends
        // each wanted text rules out a missing or an extra note.
        const std::string label = "\nCIC Chip      : ";
        EXPECT_NE(output(OutputStyle::Text).find(label + std::string(c.text)), std::string::npos);
        EXPECT_NE(output(OutputStyle::Json).find(c.json), std::string::npos);
        EXPECT_TRUE(output(OutputStyle::Csv).ends_with(c.csv));
        EXPECT_NE(output(OutputStyle::Classic).find(label + std::string(c.classic)),
                  std::string::npos);
    }
    std::string out;
    // With only the checksum asked, the status is followed by four empty fields: the two computed
    // words, the error and the member.
    append_csv_record(out, {.checksum = true}, "a.v64", checked_own(ChecksumStatus::OwnBootCode));
    EXPECT_TRUE(out.ends_with(",0x57C85244,own boot code,,,,,own\r\n")) << out;
}

TEST(Passes, FailsAMissingFileANonImageAndABadChecksumOnly) {
    // A checksum that could not be worked out is no failure: of the checksum results, only Bad
    // fails the image.
    const std::pair<ImageReport, bool> cases[] = {
        {with_status(ImageStatus::NotFound), false},
        {with_status(ImageStatus::NotRom), false},
        {sample_report(), true},
        {checked(ChecksumStatus::Ok), true},
        {checked(ChecksumStatus::Bad), false},
        {checked(ChecksumStatus::UnknownCic), true},
        {checked(ChecksumStatus::Short), true},
        {checked_chip(ChecksumStatus::NoChecksum, Chip::Cic8501), true},
        {checked_own(ChecksumStatus::OwnBootCode), true},
    };
    for (const auto& [report, want] : cases) {
        EXPECT_EQ(passes(report), want);
    }
}

TEST(Passes, FailsAReadErrorAndAnImageThatIsNoGoodDumpOfTheDat) {
    ImageReport unread = sample_report();
    unread.read_failed = true;
    // The same null rom as in the failing case below, but with the DAT not asked, so the missing
    // rom must not count.
    ImageReport unasked = with_parts(nullptr, nullptr);
    unasked.dat.asked = false;
    // A missing database entry never decides the result here: the second case has none and passes,
    // while the fourth has one and fails for want of a rom.
    const std::pair<ImageReport, bool> cases[] = {
        {unread, false},
        {with_parts(nullptr, &lookups().good_rom), true},
        {with_parts(nullptr, &lookups().bad_rom), false},
        {with_parts(&lookups().both_lines, nullptr), false},
        {unasked, true},
    };
    for (const auto& [report, want] : cases) {
        EXPECT_EQ(passes(report), want);
    }
}

} // namespace
} // namespace hdrpeek
