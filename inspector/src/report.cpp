/*
 * Writes a rom header as lines of labelled text. format_rom_report goes through the labels and
 * lets format_report_value add the value of the field with the same index, each value ending its
 * own line. All text gathers in a ReportText of fixed capacity, which print_rom_report then writes
 * to a stream in one go.
 */
#include "hdrpeek/report.hpp"

#include "n64rom/boot_code.hpp"

#include <algorithm>
#include <cinttypes>

namespace hdrpeek {

using n64rom::identify_cic;
using n64rom::RomHeaderInfo;

namespace {

constexpr std::int64_t kBytesPerMegabit = 131072;

// A fixed text field up to its first NUL, or whole when it has none.
template <std::size_t N>
std::string_view c_text(const std::array<char, N>& text) {
    // When no NUL is found, find returns the end of the array, which makes the length N.
    return {text.data(), static_cast<std::size_t>(std::ranges::find(text, '\0') - text.begin())};
}

// Gives the text of the first row with this code. An empty result means that there is none, so a
// row with an empty text would count as missing.
template <std::size_t N>
std::string_view find_text(const std::array<CodeText, N>& table, std::int32_t code) {
    const auto* row = std::ranges::find(table, code, &CodeText::code);
    return row == table.end() ? std::string_view{} : row->text;
}

// The table's text for `code`, else "Unknown 0x%.2X"; -1 shows as FFFFFFFF, the %X of its bits.
template <std::size_t N>
void append_code_text(ReportText& out, const std::array<CodeText, N>& table, std::int32_t code) {
    // Nothing is added after the table's text, so each text must bring its own line end, as the
    // fallback below does.
    if (const std::string_view text = find_text(table, code); !text.empty()) {
        out.append(text);
        return;
    }
    std::array<char, 32> line{};
    std::snprintf(line.data(), line.size(), "Unknown 0x%.2X\n", static_cast<unsigned>(code));
    out.append(line.data());
}

// The number with its "0x", line end and NUL takes 12 of the 48 bytes, which leaves 36 for the
// label; snprintf would cut a longer one short, line end included.
void append_hex_line(ReportText& out, const char* label, std::uint32_t value) {
    std::array<char, 48> line{};
    std::snprintf(line.data(), line.size(), "%s0x%.8" PRIX32 "\n", label, value);
    out.append(line.data());
}

} // namespace

void ReportText::append(std::string_view text) {
    // Text beyond the capacity is dropped without a sign. As size_ never passes kCapacity, the
    // subtraction cannot wrap.
    const std::size_t count = std::min(text.size(), kCapacity - size_);
    std::copy_n(text.data(), count, data_.data() + size_);
    size_ += count;
}

void format_megabits(std::int64_t size, std::array<char, 32>& text) {
    // Integer arithmetic on whole and remainder keeps the rounding exact for every 64-bit size,
    // where a double would lose the low bits and the C library would round halves to even.
    const bool negative = size < 0;
    // Negating after the cast to unsigned is defined for the lowest 64-bit value too, which has no
    // positive counterpart in the signed type.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(size) : static_cast<std::uint64_t>(size);
    const std::uint64_t unit = kBytesPerMegabit;
    std::uint64_t whole = magnitude / unit;
    // Adding half a unit before dividing rounds a half up. For 1000000 bytes, whole is 7 and the
    // remainder 82496, so this is (8249600 + 65536) / 131072 = 63 and the text "7.63".
    std::uint64_t hundredths = (magnitude % unit * 100 + unit / 2) / unit;
    // A remainder just below a full megabit rounds to 100 hundredths and must carry: 131071 bytes
    // give whole 0 and hundredths 100, shown as "1.00" and not "0.100".
    if (hundredths == 100) {
        ++whole;
        hundredths = 0;
    }
    std::snprintf(text.data(), text.size(), "%s%" PRIu64 ".%02" PRIu64, negative ? "-" : "", whole,
                  hundredths);
}

void format_report_value(const RomHeaderInfo& info, ReportField field, ReportText& out,
                         std::optional<n64rom::Chip> chip, bool own_boot_code) {
    switch (field) {
    case ReportField::Format: {
        const auto order = static_cast<std::int32_t>(info.byte_order);
        // The order is checked as a number, since an enum can hold a value that has no entry in
        // the table.
        if (order >= 0 && static_cast<std::size_t>(order) < kOrderTexts.size()) {
            out.append(kOrderTexts[static_cast<std::size_t>(order)]);
        } else {
            out.append("Unknown\n");
        }
        return;
    }
    case ReportField::Name:
        out.append(c_text(info.name));
        out.append("\n");
        return;
    case ReportField::Country:
        append_code_text(out, kCountries, info.country_code);
        return;
    case ReportField::Version:
        // Only one digit fits the form "1.x": version 0 shows as "1.0" and 9 as "1.9".
        if (info.version >= 0 && info.version <= 9) {
            std::array<char, 16> line{};
            std::snprintf(line.data(), line.size(), "1.%.1d\n", static_cast<int>(info.version));
            out.append(line.data());
        } else {
            out.append("Unknown\n");
        }
        return;
    case ReportField::Manufacturer:
        append_code_text(out, kManufacturers, info.manufacturer);
        return;
    case ReportField::Serial:
        // The serial must fill exactly four characters before any NUL; a shorter one makes the
        // whole line "Unknown". The suffix comes from the country code, not from the serial.
        if (const std::string_view serial = c_text(info.serial); serial.size() == 4) {
            out.append("NUS-");
            out.append(serial);
            out.append("-");
            const std::string_view suffix = find_text(kSerialSuffixes, info.country_code);
            out.append(suffix.empty() ? kUnknownSuffix : suffix);
        } else {
            out.append("Unknown\n");
        }
        return;
    case ReportField::Size: {
        std::array<char, 32> megabits{};
        format_megabits(info.size, megabits);
        out.append(megabits.data());
        out.append(" Mbit\n");
        return;
    }
    case ReportField::EntryPoint:
        append_hex_line(out, "", info.entry_point);
        return;
    case ReportField::Crc1:
        append_hex_line(out, "", info.crc1);
        return;
    case ReportField::Crc2:
        append_hex_line(out, "", info.crc2);
        return;
    case ReportField::Cic:
        // A chip given by the caller wins over the one that the boot sum names, and only then can
        // the note about the boot code appear.
        if (chip) {
            out.append(n64rom::chip_name(*chip));
            out.append(own_boot_code ? " (boot code of its own)\n" : "\n");
        } else if (const auto line = identify_cic(info.boot_sum)) {
            // This text brings its own line end, unlike chip_name above, so none is added here.
            out.append(*line);
        } else {
            append_hex_line(out, "Unknown ", info.boot_sum);
        }
        return;
    }
}

void format_rom_report(const RomHeaderInfo& info, ReportText& out, std::optional<n64rom::Chip> chip,
                       bool own_boot_code) {
    for (std::size_t i = 0; i < kReportLabels.size(); ++i) {
        out.append(kReportLabels[i]);
        // The index is cast straight to the field, so the labels must stay in the order of
        // ReportField's values.
        format_report_value(info, static_cast<ReportField>(i), out, chip, own_boot_code);
    }
}

void print_rom_report(const RomHeaderInfo& info, std::FILE* out) {
    ReportText text;
    format_rom_report(info, text);
    std::fwrite(text.view().data(), 1, text.view().size(), out);
}

} // namespace hdrpeek
