#pragma once

#include "brindle/output.hpp"
#include "brindle/rom_entry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindle::detail {

// What a run may leave out of its input or fail to read, one warning a line.
enum class Warning : std::uint8_t {
    NoInternalName,
    NoGoodName,
    NoNames,
    NoEmptyLine,
    LinesAfterEntry,
    NoKnownSetting,
    OnlyWhiteSpace,
    CommentedOut,
    CheatPastTen,
    NotYesNo,
    NotNumber,
    LongLine,
    NoLineEnd,
};

// Which count of the summary a warning adds to.
enum class Tally : std::uint8_t { NotWritten, Dropped, Neither };

struct WarningText {
    Warning warning;
    // A value's warning is `before`, the value, then `after`; any other is `before` alone.
    std::string_view before;
    std::string_view after;
    Tally tally;
};

inline constexpr std::array kWarningTexts{
    WarningText{
        Warning::NoInternalName, "entry not written: no Internal Name", {}, Tally::NotWritten},
    WarningText{Warning::NoGoodName, "entry not written: no Good Name", {}, Tally::NotWritten},
    WarningText{Warning::NoNames,
                "entry not written: no Good Name and no Internal Name",
                {},
                Tally::NotWritten},
    WarningText{
        Warning::NoEmptyLine, "entry not written: no empty line ended it", {}, Tally::NotWritten},
    WarningText{Warning::LinesAfterEntry,
                "lines after the entry's empty line not written",
                {},
                Tally::NotWritten},
    WarningText{Warning::NoKnownSetting, "line dropped: no known setting", {}, Tally::Dropped},
    WarningText{Warning::OnlyWhiteSpace,
                "line dropped: only white space, the entry goes on",
                {},
                Tally::Dropped},
    WarningText{Warning::CommentedOut, "line dropped: commented-out setting", {}, Tally::Dropped},
    WarningText{
        Warning::CheatPastTen, "cheat dropped: the entry already has ten", {}, Tally::Dropped},
    WarningText{Warning::NotYesNo, "\"", "\" is neither Yes nor No: read as No", Tally::Neither},
    WarningText{Warning::NotNumber, "\"", "\" is not a number: ignored", Tally::Neither},
    WarningText{Warning::LongLine,
                "line of 1024 characters or more: the run ends here",
                {},
                Tally::Dropped},
    WarningText{Warning::NoLineEnd, "last line has no line end: left out", {}, Tally::Dropped},
};
// The table is in the order of the enumeration, so a warning is its own index.
static_assert([] {
    std::size_t at = 0;
    for (const WarningText& text : kWarningTexts) {
        if (static_cast<std::size_t>(text.warning) != at++) return false;
    }
    return true;
}());

// What a run counts for its summary.
struct Tallies {
    std::int64_t written = 0;
    std::int64_t not_written = 0;
    std::int64_t dropped = 0;
    Tallies& operator+=(const Tallies& other) {
        written += other.written;
        not_written += other.not_written;
        dropped += other.dropped;
        return *this;
    }
};

// Final warnings past this many bytes are handed on at the next entry header; a ledger set up
// with twice as many seldom grows.
inline constexpr std::size_t kLedgerBytes = std::size_t{1} << 14;

// The warnings of one stretch of the input in the order of their lines, numbered from the
// stretch's first line, with the entry record they may still belong to. A warning about an
// entry as a whole is known only when the entry is left, after the warnings of its lines, so
// it is put back in its place then; everything before the record at hand is final.
class Ledger {
public:
    void warn(std::int64_t line, Warning warning, std::string_view value = {});

    // A header at `line` opened the record.
    void opened(std::int64_t line);
    // The record took line `line`, after any warning of that line.
    void took(std::int64_t line) {
        if (first_line_ == 0) {
            first_line_ = line;
            first_at_ = log_.size();
        }
    }
    // The record was written, or emptied with nothing in it to report.
    void written();
    // The record was emptied without being written: an entry a header opened, or the lines
    // after an entry's empty line that it took.
    void discarded(const RomEntry& entry);

    // Prints the final warnings, the lines numbered after `lines_before`, and keeps the rest;
    // with `all`, every warning, the record being over.
    void print(Output& out, std::string_view input_name, std::int64_t lines_before, bool all);
    // Moves the final warnings (with `all`, every one) and the counts to the end of `into`,
    // their lines `shift` fewer, for a ledger that counts from a later line.
    void hand(Ledger& into, std::int64_t shift, bool all);
    // Bytes held, for a caller that prints before they grow large.
    std::size_t size() const { return log_.size(); }
    bool empty() const { return log_.empty(); }
    void set_up() { log_.reserve(2 * kLedgerBytes); }

    // The counts since the last take, which empties them.
    Tallies take_tallies() {
        const Tallies tallies = tallies_;
        tallies_ = {};
        return tallies;
    }
    // Forgets everything, for a new stretch.
    void clear();

private:
    struct Head {
        std::int64_t line;
        std::uint32_t size;
        Warning warning;
    };
    void put(std::size_t at, std::int64_t line, Warning warning, std::string_view value);
    void forget_record();
    // Where the final warnings end.
    std::size_t final_end(bool all) const;
    void forget_before(std::size_t end);

    std::string log_; // heads, each followed by its value; reused, so it grows only once
    Tallies tallies_;
    bool opened_ = false;
    std::int64_t header_line_ = 0;
    std::size_t header_at_ = 0;
    std::int64_t first_line_ = 0; // 0 when the record has taken no line
    std::size_t first_at_ = 0;
};

// The summary line of a run.
void print_summary(Output& out, const Tallies& tallies);

} // namespace brindle::detail
