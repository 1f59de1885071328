/*
 * Builds an aligned text table from the same cells as the CSV record. The constructor picks the
 * columns to show and starts each width at its title's length. For one image, make_row turns the
 * CSV cells into a row, or hands back the error cell, and changes nothing in the listing. Only add
 * stores a row and widens the columns, so append_table must run after the last add; it then pads
 * the titles and each stored cell to the final widths.
 */
#include "hdrpeek/listing.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace hdrpeek {

namespace {

// How a listing's cell is made of the CSV cell that it shows.
enum class Rule {
    Text,     // as it stands
    Chip,     // the chip's number alone, "?" for an unknown chip
    Megabits, // the size in bytes as megabits, right-aligned
    OrDash,   // "-" for an empty cell
    DatGame,  // "-" for an empty cell, and the rom's status in brackets after it
    File,     // the file, and "#MEMBER" for an archive's member
};

struct ListColumn {
    std::string_view title;
    std::string_view source; // the CSV column; a column shows when the CSV record has it
    Rule rule;
};

// The order here is the order on screen, left to right, whatever the order of the CSV columns.
constexpr std::array kListColumns{
    ListColumn{"ORDER", "format", Rule::Text},
    ListColumn{"CIC", "cic", Rule::Chip},
    ListColumn{"MBIT", "size", Rule::Megabits},
    ListColumn{"SERIAL", "serial", Rule::Text},
    ListColumn{"NAME", "name", Rule::Text},
    ListColumn{"CHECKSUM", "checksum", Rule::Text},
    ListColumn{"CRC32", "crc32", Rule::Text},
    ListColumn{"GOOD NAME", "good_name", Rule::OrDash},
    ListColumn{"DAT GAME", "dat_game", Rule::DatGame},
    ListColumn{"FILE", "file", Rule::File},
};

constexpr std::string_view kChipPrefix = "CIC-NUS-";
constexpr std::int64_t kBytesPerMegabit = 131072;

std::size_t index_of(const std::vector<std::string_view>& names, std::string_view name) {
    const auto found = std::ranges::find(names, name);
    // SIZE_MAX stands for a column that the record lacks. The constructor skips such a column, but
    // the three indexes kept at its end may hold it, so they may be used only where the record has
    // their column.
    return found == names.end() ? SIZE_MAX : static_cast<std::size_t>(found - names.begin());
}

void append_spaces(std::string& out, std::size_t count) {
    out.append(count, ' ');
}

} // namespace

// 12582912 gives "96" and 65536, exactly half a megabit, gives "1", while 65535 gives "0".
std::string list_megabits(std::string_view size) {
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
    // from_chars reports an error for an empty cell or a number too big for 64 bits, and stops
    // early at trailing text. Those cases and a negative size show as "?".
    if (error != std::errc{} || end != size.data() + size.size() || bytes < 0) return "?";
    // Whole numbers throughout, so that a half goes up for every size, 3 GiB and beyond.
    return std::to_string(bytes / kBytesPerMegabit +
                          (bytes % kBytesPerMegabit >= kBytesPerMegabit / 2 ? 1 : 0));
}

std::size_t utf8_characters(std::string_view text) {
    // Every character has exactly one byte that is not a continuation byte (10xxxxxx).
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Listing::Listing(const OutputParts& parts) : parts_(parts) {
    const std::vector<std::string_view> names = csv_columns(parts);
    for (std::size_t i = 0; i < kListColumns.size(); ++i) {
        const std::size_t source = index_of(names, kListColumns[i].source);
        if (source == SIZE_MAX) continue;
        // Entry i of shown_, of widths_ and of a row's ends all mean the same table column, so the
        // two vectors must grow together.
        shown_.push_back({i, source});
        widths_.push_back(utf8_characters(kListColumns[i].title));
    }
    dat_status_ = index_of(names, "dat_status");
    member_ = index_of(names, "member");
    error_ = index_of(names, "error");
}

bool Listing::make_row(std::string_view name, const ImageReport& report, ListRow& row,
                       std::string& error) const {
    std::vector<std::string> cells;
    csv_cells(cells, parts_, name, report);
    // The error is looked at before the row is cleared, so a failed call leaves the caller's row
    // as it was.
    if (!cells[error_].empty()) {
        error = cells[error_];
        return false;
    }
    row.text.clear();
    row.ends.clear();
    for (const Shown& shown : shown_) {
        const std::string& cell = cells[shown.source];
        switch (kListColumns[shown.column].rule) {
        case Rule::Text:
            row.text.append(cell);
            break;
        case Rule::Chip:
            // "CIC-NUS-6102" shows as "6102". A cell without the prefix, an empty one included,
            // shows as "?".
            row.text.append(cell.starts_with(kChipPrefix)
                                ? std::string_view(cell).substr(kChipPrefix.size())
                                : std::string_view("?"));
            break;
        case Rule::Megabits:
            row.text.append(list_megabits(cell));
            break;
        case Rule::OrDash:
            row.text.append(cell.empty() ? std::string_view("-") : std::string_view(cell));
            break;
        case Rule::DatGame:
            row.text.append(cell.empty() ? std::string_view("-") : std::string_view(cell));
            // The status is added even when the game is "-", and no brackets appear when it is
            // empty.
            if (const std::string& status = cells[dat_status_]; !status.empty()) {
                row.text.append(" [").append(status).append("]");
            }
            break;
        case Rule::File:
            row.text.append(cell);
            if (const std::string& member = cells[member_]; !member.empty()) {
                row.text.append("#").append(member);
            }
            break;
        }
        // Only the end of each cell is kept, as it begins where the one before it ends: "ab" and
        // "cde" give the text "abcde" with ends 2 and 5.
        row.ends.push_back(row.text.size());
    }
    return true;
}

void Listing::add(const ListRow& row) {
    const std::size_t start = text_.size();
    text_.append(row.text);
    std::size_t begin = 0;
    for (std::size_t i = 0; i < row.ends.size(); ++i) {
        const std::string_view cell(row.text.data() + begin, row.ends[i] - begin);
        widths_[i] = std::max(widths_[i], utf8_characters(cell));
        // Ends within the row become ends within the text of all rows: with 100 bytes already
        // stored, a row's ends 2 and 5 are kept as 102 and 105.
        ends_.push_back(start + row.ends[i]);
        begin = row.ends[i];
    }
}

void Listing::append_table(std::string& out) const {
    const auto append_cell = [&](std::size_t i, std::string_view cell) {
        const bool last = i + 1 == shown_.size();
        // This cannot wrap below zero, because the width began at the title's length and add
        // raised it to the longest cell, both counted by utf8_characters as here.
        const std::size_t pad = widths_[i] - utf8_characters(cell);
        const bool right = kListColumns[shown_[i].column].rule == Rule::Megabits;
        if (right) append_spaces(out, pad);
        out.append(cell);
        if (last) {
            out.push_back('\n');
            return;
        }
        // A right-aligned cell had its padding before it and gets just the gap of two spaces: "96"
        // in a column of width 4 is written as two spaces, "96", two spaces. The last column ends
        // the line instead, so no line has padding after its text.
        append_spaces(out, (right ? 0 : pad) + 2);
    };
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        append_cell(i, kListColumns[shown_[i].column].title);
    }
    std::size_t begin = 0;
    for (std::size_t cell = 0; cell < ends_.size(); ++cell) {
        // The ends lie row after row, one for each shown column, so the remainder is the column:
        // with 4 columns, cell 6 is in column 2 of the second row. With no columns a row adds no
        // ends, and the loop does not run.
        append_cell(cell % shown_.size(),
                    std::string_view(text_).substr(begin, ends_[cell] - begin));
        begin = ends_[cell];
    }
}

} // namespace hdrpeek
