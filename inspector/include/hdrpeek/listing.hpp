#pragma once

#include "hdrpeek/inspection.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hdrpeek {

// One row of a listing: the texts of its cells end to end, and where each cell ends.
struct ListRow {
    std::string text;
    std::vector<std::size_t> ends;
};

// The megabits of the CSV `size` cell, bytes × 8 / 2^20 rounded to the nearest whole number with
// a half up; "?" for a size that is not known (a pipe's, -1) or not a number.
std::string list_megabits(std::string_view size);

// The number of characters of a UTF-8 text, which a column's width counts.
std::size_t utf8_characters(std::string_view text);

// The table of --list: a line of titles, then one line per image whose cells are made of the
// cells of its CSV record, so that the two outputs can never disagree. Each column is as wide as
// its widest cell, so nothing of the table is printed before its last row is known.
class Listing {
public:
    explicit Listing(const OutputParts& parts);

    // The row of the image `name`, made of its CSV record; a record that holds an error gives no
    // row but that error. It changes nothing of the listing, so that any thread may call it.
    bool make_row(std::string_view name, const ImageReport& report, ListRow& row,
                  std::string& error) const;

    void add(const ListRow& row);

    // The titles and every row added, in the order they were added.
    void append_table(std::string& out) const;

private:
    struct Shown {
        std::size_t column; // in the listing's table of columns
        std::size_t source; // in the CSV record
    };

    OutputParts parts_;
    std::vector<Shown> shown_;
    std::size_t dat_status_ = SIZE_MAX; // in the CSV record, SIZE_MAX when it has none
    std::size_t member_ = SIZE_MAX;
    std::size_t error_ = SIZE_MAX;
    std::vector<std::size_t> widths_; // of each shown column, in characters
    std::string text_;                // every row's cells, end to end
    std::vector<std::size_t> ends_;   // where each of those cells ends
};

} // namespace hdrpeek
