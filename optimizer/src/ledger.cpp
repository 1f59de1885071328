/*
 * Keeps warnings as a flat byte log, each a fixed-size head followed by the bytes of its value,
 * and walks it by stepping over head and value. Warnings about single lines are appended. One
 * about a whole record is known only when the record is left, so it is inserted at the offset
 * remembered when the record began, which keeps the log in line order. Bytes before that offset
 * are final and can be printed or handed to another ledger while the record is still open.
 */
#include "ledger.hpp"

#include <cstring>

namespace brindle::detail {
namespace {

// The room of a line's number and the punctuation around it: any 64-bit count, ":" and ": ".
constexpr std::size_t kNumberBytes = 24;

} // namespace

void Ledger::put(std::size_t at, std::int64_t line, Warning warning, std::string_view value) {
    const Head head{line, static_cast<std::uint32_t>(value.size()), warning};
    char bytes[sizeof head];
    std::memcpy(bytes, &head, sizeof head);
    if (at == log_.size()) {
        log_.append(bytes, sizeof bytes);
        log_.append(value);
    } else {
        // The value goes in first and the head second at the same offset, which pushes the value
        // behind its head.
        log_.insert(at, value);
        log_.insert(at, bytes, sizeof bytes);
    }
    switch (kWarningTexts[static_cast<std::size_t>(warning)].tally) {
    case Tally::NotWritten:
        ++tallies_.not_written;
        break;
    case Tally::Dropped:
        ++tallies_.dropped;
        break;
    case Tally::Neither:
        break;
    }
}

void Ledger::warn(std::int64_t line, Warning warning, std::string_view value) {
    put(log_.size(), line, warning, value);
}

void Ledger::opened(std::int64_t line) {
    opened_ = true;
    header_line_ = line;
    header_at_ = log_.size();
    first_line_ = 0;
}

void Ledger::forget_record() {
    opened_ = false;
    first_line_ = 0;
}

void Ledger::written() {
    ++tallies_.written;
    forget_record();
}

void Ledger::discarded(const RomEntry& entry) {
    // An opened record is reported at its header even if it also took lines; with both names
    // present, only the closing empty line was lacking.
    if (opened_) {
        const bool good = !entry.good_name.empty();
        const bool internal = !entry.internal_name.empty();
        const Warning warning = good && internal ? Warning::NoEmptyLine
                                : good           ? Warning::NoInternalName
                                : internal       ? Warning::NoGoodName
                                                 : Warning::NoNames;
        put(header_at_, header_line_, warning, {});
    } else if (first_line_ != 0) {
        put(first_at_, first_line_, Warning::LinesAfterEntry, {});
    }
    forget_record();
}

std::size_t Ledger::final_end(bool all) const {
    // A warning may still be inserted at this offset, so nothing from here on can leave the log
    // yet.
    if (!all && opened_) return header_at_;
    if (!all && first_line_ != 0) return first_at_;
    return log_.size();
}

void Ledger::forget_before(std::size_t end) {
    log_.erase(0, end);
    // Offsets follow the bytes that stay: with the header at 48 and the first line at 64, cutting
    // 48 bytes leaves 0 and 16.
    header_at_ = header_at_ >= end ? header_at_ - end : 0;
    first_at_ = first_at_ >= end ? first_at_ - end : 0;
}

void Ledger::print(Output& out, std::string_view input_name, std::int64_t lines_before, bool all) {
    const std::size_t end = final_end(all);
    for (std::size_t at = 0; at < end;) {
        Head head{};
        std::memcpy(&head, log_.data() + at, sizeof head);
        at += sizeof head;
        const WarningText& text = kWarningTexts[static_cast<std::size_t>(head.warning)];
        const std::size_t value = text.after.empty() ? 0 : head.size + text.after.size();
        out.keep_together(input_name.size() + kNumberBytes + text.before.size() + value +
                          out.line_end_size());
        out.put(input_name);
        out.put(":");
        out.put_number(lines_before + head.line);
        out.put(": ");
        out.put(text.before);
        if (!text.after.empty()) {
            out.put({log_.data() + at, head.size});
            out.put(text.after);
        }
        out.end_line();
        // The value is skipped even when the text does not show it, or the next head would be read
        // from the wrong place.
        at += head.size;
    }
    forget_before(end);
}

void Ledger::hand(Ledger& into, std::int64_t shift, bool all) {
    const std::size_t end = final_end(all);
    for (std::size_t at = 0; at < end;) {
        Head head{};
        std::memcpy(&head, log_.data() + at, sizeof head);
        const std::string_view value(log_.data() + at + sizeof head, head.size);
        head.line -= shift;
        char bytes[sizeof head];
        std::memcpy(bytes, &head, sizeof head);
        into.log_.append(bytes, sizeof bytes);
        into.log_.append(value);
        at += sizeof head + head.size;
    }
    // All counts move, even those of warnings that stay; these were counted in put() and are not
    // counted again when they follow.
    into.tallies_ += take_tallies();
    forget_before(end);
}

void Ledger::clear() {
    log_.clear();
    tallies_ = {};
    forget_record();
}

void print_summary(Output& out, const Tallies& tallies) {
    // The words take 55 bytes and three counts at most 60, so 115 fit in the 128.
    out.keep_together(128 + out.line_end_size()); // the words and three 64-bit counts
    out.put("brindle: ");
    out.put_number(tallies.written);
    out.put(" entries written, ");
    out.put_number(tallies.not_written);
    out.put(" not written, ");
    out.put_number(tallies.dropped);
    out.line(" lines dropped");
}

} // namespace brindle::detail
