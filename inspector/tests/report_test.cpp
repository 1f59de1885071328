/*
 * Tests the text report made from a ROM header record, down to each space and newline. The tests
 * start from one valid record, change a single field where needed and compare the line that shows
 * it, so a failure points at one field. One test compares the whole report for the order of its
 * lines, and another sends it through a real stream. The rounding of sizes is also tested
 * directly, on values a header test would not reach.
 */
#include "hdrpeek/report.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace hdrpeek {
namespace {

using namespace n64rom;

// The common starting record. Its crc1 has leading zeros, so the full report also shows that words
// are padded, and its 4096 bytes are 0.03125 megabits, printed as 0.03.
RomHeaderInfo sample_record() {
    RomHeaderInfo info;
    info.byte_order = ByteOrder::BigEndian;
    info.name = {"STARFALL ORCHARD    "};
    info.country_code = 0x45;
    info.version = 0;
    info.manufacturer = 0x4E;
    info.serial = {"NSOE"};
    info.size = 4096;
    info.entry_point = 0x80000400;
    info.crc1 = 0x0000ABCD;
    info.crc2 = 0xD48E6B05;
    info.boot_sum = 0x57C85244;
    return info;
}

// Returns a string of its own because the ReportText behind the view ends with this function.
std::string report(const RomHeaderInfo& info) {
    ReportText text;
    format_rom_report(info, text);
    return std::string(text.view());
}

// The report line that starts with `label`, newline included, or an empty string.
std::string line_of(const RomHeaderInfo& info, std::string_view label) {
    const std::string all = report(info);
    // Takes the first match anywhere in the report, so a label must not also occur in an earlier
    // line.
    const std::size_t start = all.find(label);
    if (start == std::string::npos) return {};
    // The count includes the newline: for the big-endian format line start is 0 and the newline is
    // at 36, which gives 37 characters.
    return all.substr(start, all.find('\n', start) + 1 - start);
}

TEST(FormatRomReport, PrintsTheElevenLinesInOrder) {
    EXPECT_EQ(report(sample_record()), "Rom Format    : Big Endian [A B C D]\n"
                                       "Rom Name      : STARFALL ORCHARD    \n"
                                       "Country Code  : USA\n"
                                       "Rom Version   : 1.0\n"
                                       "Manufacturer  : Nintendo\n"
                                       "Serial Number : NUS-NSOE-USA\n"
                                       "Rom Size      : 0.03 Mbit\n"
                                       "Entry Point   : 0x80000400\n"
                                       "CRC1          : 0x0000ABCD\n"
                                       "CRC2          : 0xD48E6B05\n"
                                       "CIC Chip      : CIC-NUS-6102\n");
}

TEST(FormatRomReport, NamesTheByteOrder) {
    const std::pair<ByteOrder, std::string_view> cases[] = {
        {ByteOrder::BigEndian, "Rom Format    : Big Endian [A B C D]\n"},
        {ByteOrder::MiddleEndian, "Rom Format    : Doctor V64 (Middle Endian) [B A D C]\n"},
        {ByteOrder::LittleEndian, "Rom Format    : Little Endian [D C B A]\n"},
    };
    for (const auto& [order, want] : cases) {
        RomHeaderInfo info = sample_record();
        info.byte_order = order;
        EXPECT_EQ(line_of(info, "Rom Format"), want);
    }
}

TEST(FormatRomReport, PrintsTheNameUpToItsFirstNul) {
    // The arrays have 21 elements for 20 characters and the closing zero. The second case uses all
    // 20, so no zero comes early, and its bytes must come out unchanged; the last is all zeros and
    // prints an empty name.
    const std::pair<std::array<char, 21>, std::string_view> cases[] = {
        {{"NUL ENDS\0 THE NAME"}, "Rom Name      : NUL ENDS\n"},
        {{"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
         "Rom Name      : \xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
         "\xFF\xFF\n"},
        {{}, "Rom Name      : \n"},
    };
    for (const auto& [name, want] : cases) {
        RomHeaderInfo info = sample_record();
        info.name = name;
        EXPECT_EQ(line_of(info, "Rom Name"), want);
    }
}

// Shared by the tests of country, region suffix, version and manufacturer. The code is signed so
// that -1 can be tried, and want is the rest of the line after the label, newline included.
struct CodeCase {
    std::int32_t code;
    std::string_view want;
};

TEST(FormatRomReport, NamesTheCountry) {
    // Matching is exact: 0x45 is USA while 0x65, the same letter in lower case, is unknown.
    // Unknown codes show at least two digits, as in 0x07, and -1 shows as its 32-bit pattern.
    constexpr CodeCase cases[] = {
        {0x00, "None\n"},         {0x41, "Japan & USA\n"},      {0x44, "Germany\n"},
        {0x45, "USA\n"},          {0x46, "France\n"},           {0x49, "Italy\n"},
        {0x4A, "Japan\n"},        {0x50, "Europe\n"},           {0x53, "Spain\n"},
        {0x55, "Australia\n"},    {0x58, "Germany & France\n"}, {0x59, "France & Italy\n"},
        {0x42, "Unknown 0x42\n"}, {0x65, "Unknown 0x65\n"},     {0x07, "Unknown 0x07\n"},
        {0xFF, "Unknown 0xFF\n"}, {-1, "Unknown 0xFFFFFFFF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RomHeaderInfo info = sample_record();
        info.country_code = c.code;
        EXPECT_EQ(line_of(info, "Country Code  : "), "Country Code  : " + std::string(c.want));
    }
}

TEST(FormatRomReport, EndsTheSerialWithTheRegionSuffix) {
    // The suffix is not derived from the country's name: Germany, Italy and Spain are named in the
    // country line yet get question marks here.
    constexpr CodeCase cases[] = {
        {0x41, "JPN/USA\n"}, {0x45, "USA\n"}, {0x46, "FRA\n"}, {0x4A, "JPN\n"}, {0x50, "EUR\n"},
        {0x55, "AUS\n"},     {0x59, "EUU\n"}, {0x44, "???\n"}, {0x49, "???\n"}, {0x53, "???\n"},
        {0x58, "???\n"},     {0x00, "???\n"}, {0x42, "???\n"}, {-1, "???\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RomHeaderInfo info = sample_record();
        info.country_code = c.code;
        EXPECT_EQ(line_of(info, "Serial Number : "),
                  "Serial Number : NUS-NSOE-" + std::string(c.want));
    }
}

TEST(FormatRomReport, PrintsASerialWithAZeroByteAsUnknown) {
    // Four serial bytes and a closing zero. A zero at any of the four positions replaces the whole
    // value, prefix and suffix included. The byte 0xFF is no such case and passes through
    // unchanged, with the suffix still taken from the record's country.
    const std::pair<std::array<char, 5>, std::string_view> cases[] = {
        {{'\0', 'S', 'O', 'E'}, "Serial Number : Unknown\n"},
        {{'N', '\0', 'O', 'E'}, "Serial Number : Unknown\n"},
        {{'N', 'S', '\0', 'E'}, "Serial Number : Unknown\n"},
        {{'N', 'S', 'O', '\0'}, "Serial Number : Unknown\n"},
        {{'\xFF', '\xFF', '\xFF', '\xFF'}, "Serial Number : NUS-\xFF\xFF\xFF\xFF-USA\n"},
    };
    for (const auto& [serial, want] : cases) {
        RomHeaderInfo info = sample_record();
        info.serial = serial;
        EXPECT_EQ(line_of(info, "Serial Number"), want);
    }
}

TEST(FormatRomReport, PrintsVersionsZeroToNineOnly) {
    // The version is a number, not a character: 0x31, the digit 1 in ASCII, is unknown, while 1
    // gives 1.1.
    constexpr CodeCase cases[] = {
        {0, "1.0\n"},      {1, "1.1\n"},       {9, "1.9\n"},        {10, "Unknown\n"},
        {-1, "Unknown\n"}, {255, "Unknown\n"}, {0x31, "Unknown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RomHeaderInfo info = sample_record();
        info.version = c.code;
        EXPECT_EQ(line_of(info, "Rom Version   : "), "Rom Version   : " + std::string(c.want));
    }
}

TEST(FormatRomReport, NamesTheManufacturer) {
    // Two codes share one name, and 0x6E, the lower-case form of 0x4E, is not accepted for it.
    constexpr CodeCase cases[] = {
        {0x00, "None\n"},
        {0x43, "Nintendo\n"},
        {0x4E, "Nintendo\n"},
        {0x4D, "Unknown 0x4D\n"},
        {0x6E, "Unknown 0x6E\n"},
        {0x0A, "Unknown 0x0A\n"},
        {-1, "Unknown 0xFFFFFFFF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RomHeaderInfo info = sample_record();
        info.manufacturer = c.code;
        EXPECT_EQ(line_of(info, "Manufacturer  : "), "Manufacturer  : " + std::string(c.want));
    }
}

TEST(FormatMegabits, RoundsExactHalvesUp) {
    // Megabits are the size divided by 131072. 655 bytes are just under 0.005 and 656 just over.
    // 16384 is exactly 0.125 and 81920 exactly 0.625, where rounding to even would give 0.12 and
    // 0.62. Negative halves go away from zero, and the sign stays even when the digits are all
    // zero. The magnitude of INT64_MIN does not fit in an int64_t, so simply negating it would
    // overflow.
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "0.00"},
        {4, "0.00"},
        {655, "0.00"},
        {656, "0.01"},
        {16384, "0.13"},
        {49152, "0.38"},
        {81920, "0.63"},
        {131071, "1.00"},
        {8388608, "64.00"},
        {2147483647, "16384.00"},
        {2147483648, "16384.00"},
        {3LL << 30, "24576.00"},
        {(3LL << 30) + 16384, "24576.13"},
        {INT64_MAX, "70368744177664.00"},
        {-1, "-0.00"},
        {-16384, "-0.13"},
        {INT64_MIN, "-70368744177664.00"},
    };
    for (const auto& [size, want] : cases) {
        SCOPED_TRACE(size);
        std::array<char, 32> text{};
        format_megabits(size, text);
        // The view is built from a bare pointer, so it ends at the first zero byte in the buffer.
        EXPECT_EQ(std::string_view(text.data()), want);
    }
}

TEST(FormatRomReport, PrintsTheSizeInMegabits) {
    // Shows that the report line rounds a half just as format_megabits does: 0.125 becomes 0.13.
    RomHeaderInfo info = sample_record();
    info.size = 16384;
    EXPECT_EQ(line_of(info, "Rom Size"), "Rom Size      : 0.13 Mbit\n");
}

TEST(FormatRomReport, PrintsWordsAsEightUpperCaseDigits) {
    RomHeaderInfo info = sample_record();
    // A zero word must still print all eight digits.
    info.entry_point = 0;
    info.crc1 = 0xDEADBEEF;
    info.crc2 = 0x00ABCDEF;
    EXPECT_EQ(line_of(info, "Entry Point"), "Entry Point   : 0x00000000\n");
    EXPECT_EQ(line_of(info, "CRC1"), "CRC1          : 0xDEADBEEF\n");
    EXPECT_EQ(line_of(info, "CRC2"), "CRC2          : 0x00ABCDEF\n");
}

TEST(FormatRomReport, NamesTheCicChipOrPrintsTheSum) {
    // Only an exact sum names a chip: 0x57C85245 is one more than the sum of the 6102 and is
    // printed as a number. Small sums keep their leading zeros.
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0xFB631223, "CIC-NUS-6101\n"},       {0x57C85244, "CIC-NUS-6102\n"},
        {0x497E414B, "CIC-NUS-6103\n"},       {0x49F60E96, "CIC-NUS-6105\n"},
        {0xD5BE5580, "CIC-NUS-6106\n"},       {0x57C85245, "Unknown 0x57C85245\n"},
        {0x00000ABC, "Unknown 0x00000ABC\n"}, {0x0C0C0C10, "Unknown 0x0C0C0C10\n"},
    };
    for (const auto& [sum, want] : cases) {
        SCOPED_TRACE(sum);
        RomHeaderInfo info = sample_record();
        info.boot_sum = sum;
        EXPECT_EQ(line_of(info, "CIC Chip      : "), "CIC Chip      : " + std::string(want));
    }
}

TEST(PrintRomReport, WritesTheFormattedReportToTheStream) {
    std::FILE* file = std::tmpfile();
    // ASSERT rather than EXPECT, because it leaves the test here and a null stream never reaches
    // the calls below.
    ASSERT_NE(file, nullptr);
    print_rom_report(sample_record(), file);
    // The stream was just written to, and C requires a repositioning or a flush before reading
    // from it; this also goes back to the first byte.
    std::rewind(file);
    std::array<char, ReportText::kCapacity> buffer{};
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
    std::fclose(file);
    // The length comes from fread, since the file holds no closing zero.
    EXPECT_EQ(std::string_view(buffer.data(), count), report(sample_record()));
}

} // namespace
} // namespace hdrpeek
