#include "hdrpeek/inspection.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hdrpeek {
namespace {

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
    return report;
}

ImageReport checked(ChecksumStatus status, std::uint32_t crc1 = 0, std::uint32_t crc2 = 0) {
    ImageReport report = sample_report();
    report.checked = true;
    report.checksum = {status, {crc1, crc2}};
    return report;
}

ImageReport with_status(ImageStatus status) {
    ImageReport report;
    report.status = status;
    return report;
}

std::string text(const ImageReport& report, std::string_view name = "a.v64") {
    std::string out;
    append_text_report(out, name, report);
    return out;
}

std::string json(const ImageReport& report, std::string_view name = "a.v64") {
    std::string out;
    append_json_line(out, name, report);
    return out;
}

// The text after the report's CIC line: the checksum line, if any.
std::string after_report(const ImageReport& report) {
    const std::string all = text(report);
    const std::size_t cic = all.find("CIC Chip      : ");
    return all.substr(all.find('\n', cic) + 1);
}

TEST(TextReport, EndsACheckedReportWithTheChecksumLine) {
    struct Case {
        ImageReport report;
        std::string_view want;
    };
    const Case cases[] = {
        {sample_report(), ""},
        {checked(ChecksumStatus::Ok, 0x3C1F9A27, 0xD48E6B05), "Checksum      : OK\n"},
        {checked(ChecksumStatus::Bad, 0x0000ABCD, 0xFFFFFFFF),
         "Checksum      : BAD, computed 0x0000ABCD 0xFFFFFFFF\n"},
        {checked(ChecksumStatus::UnknownCic), "Checksum      : not checked, unknown CIC\n"},
        {checked(ChecksumStatus::Short),
         "Checksum      : not checked, image shorter than 1052672 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(after_report(c.report), c.want);
    }
}

TEST(TextReport, GivesTheInputLineOrTheOneLineOfAFailure) {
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
        ImageReport report = sample_report();
        report.status = c.status;
        std::string out;
        append_image_output(out, c.style, "a.v64", report, c.first);
        EXPECT_TRUE(out.starts_with(c.want_start)) << out;
        EXPECT_TRUE(out.ends_with(c.want_end)) << out;
    }
}

TEST(JsonLine, WritesTheMembersInTheirOrder) {
    EXPECT_EQ(json(sample_report()),
              R"({"file":"a.v64","format":"v64","name":"STARFALL ORCHARD","country":"USA",)"
              R"("version":"1.0","manufacturer":"Nintendo","serial":"NUS-NSOE-USA",)"
              R"("cic":"CIC-NUS-6102","country_code":69,"size":2097152,)"
              R"("entry_point":2147484672,"crc1":1008704039,"crc2":3566103301,)"
              R"("boot_sum":1472746052})"
              "\n");
}

TEST(JsonLine, GivesTheComputedWordsOnlyWhenComputed) {
    struct Case {
        ImageReport report;
        std::string_view want_end;
    };
    const Case cases[] = {
        {checked(ChecksumStatus::Ok, 1, 2), R"("checksum":{"status":"ok","crc1":1,"crc2":2}})"},
        {checked(ChecksumStatus::Bad, 0xFFFFFFFF, 0),
         R"("checksum":{"status":"bad","crc1":4294967295,"crc2":0}})"},
        {checked(ChecksumStatus::UnknownCic),
         R"("boot_sum":1472746052,"checksum":{"status":"unknown cic"}})"},
        {checked(ChecksumStatus::Short), R"("boot_sum":1472746052,"checksum":{"status":"short"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want_end);
        EXPECT_TRUE(json(c.report).ends_with(std::string(c.want_end) + "\n")) << json(c.report);
    }
}

TEST(JsonLine, WritesAFailureAsTheFileAndItsError) {
    EXPECT_EQ(json(with_status(ImageStatus::NotFound), "-"),
              "{\"file\":\"-\",\"error\":\"not found\"}\n");
    EXPECT_EQ(json(with_status(ImageStatus::NotRom), "x\"y"),
              "{\"file\":\"x\\\"y\",\"error\":\"not a N64 ROM\"}\n");
}

TEST(JsonLine, TakesEachTextFromItsReportLine) {
    ImageReport report = sample_report();
    report.info.byte_order = ByteOrder::LittleEndian;
    report.info.name = {" A\tB\"\\  \0 HIDDEN"};
    report.info.country_code = -1;
    report.info.version = 10;
    report.info.manufacturer = 0x4D;
    report.info.serial = {'N', '\xE9', '\x7F', 'E'};
    report.info.boot_sum = 0x1A2B3C4D;
    const auto line = nlohmann::ordered_json::parse(json(report));
    EXPECT_EQ(line["format"], "n64");
    EXPECT_EQ(line["name"], " A\tB\"\\");
    EXPECT_EQ(line["country"], "Unknown 0xFFFFFFFF");
    EXPECT_EQ(line["country_code"], -1);
    EXPECT_EQ(line["version"], "Unknown");
    EXPECT_EQ(line["manufacturer"], "Unknown 0x4D");
    EXPECT_EQ(line["serial"], "NUS-N\u00E9\x7F"
                              "E-???");
    EXPECT_EQ(line["cic"], "Unknown 0x1A2B3C4D");
}

// Every byte that a header text can hold gives one code point of its value, and the line stays
// valid UTF-8, so the strict writer never throws.
TEST(JsonLine, WritesEveryNameByteAsTheCodePointOfItsValue) {
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        ImageReport report = sample_report();
        report.info.name = {};
        report.info.name[0] = static_cast<char>(byte);
        report.info.name[1] = '.';
        std::string line;
        ASSERT_NO_THROW(line = json(report));
        const auto name = nlohmann::json::parse(line)["name"].get<std::string>();
        std::string want;
        append_code_points(want, std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(name, want + ".");
    }
}

TEST(CodePoints, MapEachByteToTheCodePointOfItsValue) {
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
        EXPECT_NO_THROW((void)json(with_status(ImageStatus::NotFound), bytes));
    }
}

TEST(Passes, FailsAMissingFileANonImageAndABadChecksumOnly) {
    const std::pair<ImageReport, bool> cases[] = {
        {with_status(ImageStatus::NotFound), false},
        {with_status(ImageStatus::NotRom), false},
        {sample_report(), true},
        {checked(ChecksumStatus::Ok), true},
        {checked(ChecksumStatus::Bad), false},
        {checked(ChecksumStatus::UnknownCic), true},
        {checked(ChecksumStatus::Short), true},
    };
    for (const auto& [report, want] : cases) {
        EXPECT_EQ(passes(report), want);
    }
}

} // namespace
} // namespace hdrpeek
