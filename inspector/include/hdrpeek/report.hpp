#pragma once

#include "n64rom/boot_code.hpp"
#include "n64rom/rom_header_info.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace hdrpeek {

struct CodeText {
    std::int32_t code;
    std::string_view text;
};

// Indexed by the ByteOrder code.
inline constexpr std::array kOrderTexts{
    std::string_view{"Big Endian [A B C D]\n"},
    std::string_view{"Doctor V64 (Middle Endian) [B A D C]\n"},
    std::string_view{"Little Endian [D C B A]\n"},
};
static_assert(kOrderTexts.size() == n64rom::kByteOrderCount);

inline constexpr std::array kCountries{
    CodeText{0x00, "None\n"},
    CodeText{0x41, "Japan & USA\n"},
    CodeText{0x44, "Germany\n"},
    CodeText{0x45, "USA\n"},
    CodeText{0x46, "France\n"},
    CodeText{0x49, "Italy\n"},
    CodeText{0x4A, "Japan\n"},
    CodeText{0x50, "Europe\n"},
    CodeText{0x53, "Spain\n"},
    CodeText{0x55, "Australia\n"},
    CodeText{0x58, "Germany & France\n"},
    CodeText{0x59, "France & Italy\n"},
};

// Serial suffixes are keyed by the country byte too, but the two tables differ on purpose.
inline constexpr std::array kSerialSuffixes{
    CodeText{0x41, "JPN/USA\n"}, CodeText{0x45, "USA\n"}, CodeText{0x46, "FRA\n"},
    CodeText{0x4A, "JPN\n"},     CodeText{0x50, "EUR\n"}, CodeText{0x55, "AUS\n"},
    CodeText{0x59, "EUU\n"},
};
inline constexpr std::string_view kUnknownSuffix = "???\n";

inline constexpr std::array kManufacturers{
    CodeText{0x00, "None\n"},
    CodeText{0x43, "Nintendo\n"},
    CodeText{0x4E, "Nintendo\n"},
};

// Fixed-capacity text: the longest report is well under half of it, so nothing is cut.
class ReportText {
public:
    static constexpr std::size_t kCapacity = 1024;

    void append(std::string_view text);
    std::string_view view() const { return {data_.data(), size_}; }

private:
    std::array<char, kCapacity> data_{};
    std::size_t size_ = 0;
};

// The "Rom Size" value: bytes / 2^17 with two decimals, an exact half rounded away from zero.
// Returns the text without label or unit, e.g. "0.13" for 16384.
void format_megabits(std::int64_t size, std::array<char, 32>& text);

// The report's lines, in their order.
enum class ReportField {
    Format,
    Name,
    Country,
    Version,
    Manufacturer,
    Serial,
    Size,
    EntryPoint,
    Crc1,
    Crc2,
    Cic,
};

// Indexed by ReportField; each label is 16 characters, so every value starts in column 17.
inline constexpr std::array kReportLabels{
    std::string_view{"Rom Format    : "}, std::string_view{"Rom Name      : "},
    std::string_view{"Country Code  : "}, std::string_view{"Rom Version   : "},
    std::string_view{"Manufacturer  : "}, std::string_view{"Serial Number : "},
    std::string_view{"Rom Size      : "}, std::string_view{"Entry Point   : "},
    std::string_view{"CRC1          : "}, std::string_view{"CRC2          : "},
    std::string_view{"CIC Chip      : "},
};
static_assert(kReportLabels.size() == static_cast<std::size_t>(ReportField::Cic) + 1);

// What one report line prints after its label, line end included. The CIC line names `chip`
// when there is one, followed by "(boot code of its own)" when `own_boot_code` says so, else the
// chip of the sum table's row, else "Unknown" with the sum: the classic report passes no chip,
// so its line comes from the sum table alone.
void format_report_value(const n64rom::RomHeaderInfo& info, ReportField field, ReportText& out,
                         std::optional<n64rom::Chip> chip = std::nullopt,
                         bool own_boot_code = false);

// The eleven labelled report lines for `info`, the chip named as format_report_value does.
void format_rom_report(const n64rom::RomHeaderInfo& info, ReportText& out,
                       std::optional<n64rom::Chip> chip = std::nullopt, bool own_boot_code = false);

void print_rom_report(const n64rom::RomHeaderInfo& info, std::FILE* out);

} // namespace hdrpeek
