#include "brindle/optimizer.hpp"

#include "brindle/decoder.hpp"
#include "brindle/line_reader.hpp"
#include "brindle/output.hpp"
#include "brindle/rom_entry.hpp"
#include "brindle/writer.hpp"
#include "n64tools/processors.hpp"

#include "driver.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

namespace brindle {
namespace {

struct BlockWord {
    std::string_view word;
    LineState state;
};

// Header words of the blocks that are copied as they stand, tried in this order.
constexpr std::array kBlockWords{
    BlockWord{"Meta", LineState::Meta},
    BlockWord{"Microcode Identifiers", LineState::MicrocodeIdentifiers},
    BlockWord{"Rom Status", LineState::RomStatus},
};

// False when the line holds none of the first letters of the block words, as an entry's header
// seldom does; the bytes are tested eight at a time.
bool may_hold_block_word(std::string_view line) {
    constexpr auto kFirstLetters = [] {
        std::array<char, kBlockWords.size()> letters{};
        for (std::size_t i = 0; i < kBlockWords.size(); ++i) letters[i] = kBlockWords[i].word[0];
        return letters;
    }();
    constexpr std::uint64_t kOnes = 0x0101010101010101U;
    constexpr std::uint64_t kHighs = 0x8080808080808080U;
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, line.data() + i, sizeof word);
        for (const char letter : kFirstLetters) {
            const std::uint64_t diff = word ^ (kOnes * static_cast<unsigned char>(letter));
            if (((diff - kOnes) & ~diff & kHighs) != 0) return true; // a byte equal to the letter
        }
    }
    for (; i < line.size(); ++i) {
        for (const char letter : kFirstLetters) {
            if (line[i] == letter) return true;
        }
    }
    return false;
}

// The character that ends an input line whose line end is already the output's own, so that
// such lines can be copied as they stand, many at a time; -1 when no input line end is.
int own_line_end(std::string_view line_end) {
    if (line_end == "\r\n") return '\r';
    if (line_end.size() == 1 && line_end.front() != '\r') {
        return static_cast<unsigned char>(line_end.front());
    }
    return -1;
}

// The room that a helper thread sets up at once for the kept lines of an entry and for the
// entry rendered with them; they grow past it only for a larger entry.
constexpr std::size_t kKeptReserve = std::size_t{1} << 12;

// Spaces, tabs and CRs only: a line that looks empty and is not.
bool only_white_space(std::string_view line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
}

constexpr std::string_view kGoodNameKey = kKeys[0].text;
constexpr std::string_view kInternalNameKey = kKeys[1].text;
static_assert(kGoodNameKey == "Good Name=" && kInternalNameKey == "Internal Name=");

} // namespace

LineState classify_header(std::string_view line) {
    if (!may_hold_block_word(line)) return LineState::Entry;
    for (const BlockWord& block : kBlockWords) {
        if (line.find(block.word) != std::string_view::npos) return block.state;
    }
    return LineState::Entry;
}

namespace detail {

void ProgressLog::grow(std::size_t least) {
    if (least <= allocated_) return;
    std::size_t size = allocated_ == 0 ? kFirstBytes : allocated_ * 4;
    if (size < least) size = least;
    if (size > capacity_) size = capacity_;
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    if (used_ > 0) std::memcpy(bytes.get(), bytes_.get(), used_);
    bytes_ = std::move(bytes);
    allocated_ = size;
}

bool ProgressLog::add(std::int64_t headers, std::string_view name, std::int32_t dropped) {
    const std::size_t size = sizeof(Head) + name.size();
    if (size > capacity_ - used_) {
        full_ = true;
        return false;
    }
    if (size > allocated_ - used_) grow(used_ + size);
    const Head head{headers, dropped, static_cast<std::uint32_t>(name.size())};
    std::memcpy(bytes_.get() + used_, &head, sizeof head);
    std::memcpy(bytes_.get() + used_ + sizeof head, name.data(), name.size());
    used_ += size;
    return true;
}

void ProgressLog::print(Output& console, std::int64_t headers_before) {
    constexpr std::string_view kDropped = " cheat lines past the tenth dropped";
    const std::size_t line_end = console.line_end_size();
    for (std::size_t at = 0; at < used_;) {
        Head head{};
        std::memcpy(&head, bytes_.get() + at, sizeof head);
        at += sizeof head;
        // Numbered from the count of headers plus one, so the first entry is reported as 2.
        console.keep_together(kNumberBytes + 1 + head.size + line_end);
        char* out = console.reserve(kNumberBytes + 1 + head.size);
        out = std::to_chars(out, out + kNumberBytes, headers_before + head.headers + 1).ptr;
        *out++ = ':';
        std::memcpy(out, bytes_.get() + at, head.size);
        console.commit(out + head.size);
        console.end_line();
        at += head.size;
        if (head.dropped > 0) {
            console.keep_together(2 + kNumberBytes + kDropped.size() + line_end);
            console.put("  ");
            console.put_number(head.dropped);
            console.line(kDropped);
        }
    }
    used_ = 0;
    full_ = false;
}

Driver::Driver(Source& input, const Options& options, std::size_t read_chunk)
    : reader_(input, read_chunk), own_end_(own_line_end(options.line_end)),
      own_end_size_(options.line_end.size()), line_end_(options.line_end),
      keep_unknown_(options.keep_unknown), warn_(options.warnings != nullptr) {
    reader_.take_long_lines(keep_unknown_);
}

void Driver::set_up() {
    reader_.set_up();
    if (warn_) ledger_.set_up();
    if (keep_unknown_) {
        set_up_kept_lines();
        kept_.reserve(kKeptReserve);
        rendered_.text.reserve(kKeptReserve);
        scratch_->set_up();
    }
}

void Driver::set_up_kept_lines() {
    if (scratch_ != nullptr) return;
    // One entry at a time, and no entry needs more than kMaxReserve.
    scratch_ = std::make_unique<Output>(rendered_, line_end_, Output::kMaxReserve);
}

void Driver::direct(Output& output, ProgressLog& progress, Ledger& warnings) {
    output_ = &output;
    progress_ = &progress;
    warnings_ = &warnings;
    slot_first_ = line_;
}

void Driver::begin(bool first) {
    reader_.restart();
    clear_entry();
    state_ = LineState::Preamble;
    headers_ = 0;
    first_ = first;
    line_ = 0;
    slot_first_ = 0;
    ledger_.clear();
    wrote_ = Wrote::Nothing;
    if (first) {
        output_->line(kFirstLine);
        wrote_ = Wrote::Other;
    }
}

bool Driver::read_lines() {
    std::string_view line;
    FetchResult result{};
    for (;;) {
        if (!reader_.take(line, result)) {
            end_copy(); // the lines it points into are about to move
            // Once the output is lost, the rest of the input is of no use.
            if (output_->failed()) return true;
            reader_.refill();
            continue;
        }
        if (result != FetchResult::Line) {
            if (result != FetchResult::Long) break;
            ++line_;
            line_of_any_length(line);
            continue;
        }
        ++line_;
        if (state_ == LineState::Entry) {
            entry_line(line);
        } else {
            block_line(line);
        }
    }
    if (result == FetchResult::TooLong) {
        ++line_;
        if (warn_) ledger_.warn(line_, Warning::LongLine);
    } else if (result == FetchResult::End && !line.empty()) {
        ++line_;
        last_line(line);
    }
    end_copy();
    return result != FetchResult::TooLong;
}

// Only when lines are kept whole: such a line is never a header nor a setting, and changes
// nothing but the entry that it is kept in.
void Driver::line_of_any_length(std::string_view line) {
    if (state_ == LineState::Entry) {
        kept_.append(line);
        kept_.append(line_end_);
        if (warn_) ledger_.took(line_);
    } else {
        copy(line);
    }
}

// A last line without a line end is read as a line only when everything is kept.
void Driver::last_line(std::string_view line) {
    if (!keep_unknown_) {
        if (warn_) ledger_.warn(line_, Warning::NoLineEnd);
        return;
    }
    if (line.size() >= kLineLimit) {
        line_of_any_length(line);
    } else if (state_ == LineState::Entry) {
        entry_line(line);
    } else {
        block_line(line);
    }
    // Its bytes end where the input ends, so nothing after them is its line end.
    end_copy();
}

void Driver::end(Ending ending) {
    if (ending == Ending::Finish) {
        if (keep_unknown_) {
            leave_entry();
        } else {
            finish_entry();
        }
        if (warn_) ledger_.discarded(entry_);
    } else if (ending == Ending::Cut) {
        // The next chunk starts at a header, which leaves the entry in one thread too.
        if (keep_unknown_) leave_entry();
        if (warn_) ledger_.discarded(entry_);
    }
    if (warn_) hand_warnings(true);
}

void Driver::hand_warnings(bool all) {
    ledger_.hand(*warnings_, slot_first_, all);
}

std::int64_t Driver::take_lines() {
    const std::int64_t lines = line_ - slot_first_;
    slot_first_ = line_;
    return lines;
}

Wrote Driver::take_wrote() {
    const Wrote wrote = wrote_;
    wrote_ = Wrote::Nothing;
    return wrote;
}

std::int64_t Driver::take_headers() {
    const std::int64_t headers = headers_;
    headers_ = 0;
    return headers;
}

// A line outside any entry: only a header line can change what the next lines are.
void Driver::block_line(std::string_view line) {
    if (!line.empty() && line.front() == '[') {
        state_ = classify_header(line);
        if (state_ == LineState::Entry) {
            open_entry(line);
            return;
        }
    } else if (!line.empty() && line.front() == '/') {
        // The first line of brindle's own output is not copied again.
        if (line_ == 1 && first_ && line == kFirstLine) return;
        state_ = LineState::CommentBlock;
    }
    copy(line);
}

void Driver::entry_line(std::string_view line) {
    const KeyScan scan = scan_keys(line, reader_.equals_of(line));
    if (scan.commented) {
        if (warn_) ledger_.warn(line_, Warning::CommentedOut);
        return;
    }
    if (keep_unknown_ && !line.empty() && (line.front() == '[' || line.front() == '/')) {
        leave_entry();
    }
    if (line.empty()) {
        finish_entry();
    } else if (line.front() == '[') {
        state_ = classify_header(line);
        if (state_ == LineState::Entry) {
            open_entry(line);
        } else {
            copy(line);
        }
    } else if (line.front() == '/') {
        state_ = LineState::CommentBlock;
        copy(line);
    } else if (!keep_unknown_ && !warn_) {
        apply_line(entry_, line, scan);
    } else {
        const LineEvent event =
            warn_ ? apply_line_reporting(entry_, line, scan) : apply_line(entry_, line, scan);
        if (keep_unknown_ && event == LineEvent::NoKey) {
            kept_.append(line);
            kept_.append(line_end_);
        }
        // Nearly every line is a setting or a cheat, which only the record takes.
        if (warn_) {
            if (event == LineEvent::Setting || event == LineEvent::Cheat) {
                ledger_.took(line_);
            } else {
                note(event, line, scan);
            }
        }
    }
}

// What the line gave the record, for the warnings; a line the record took, after its own.
void Driver::note(LineEvent event, std::string_view line, const KeyScan& scan) {
    switch (event) {
    case LineEvent::NoKey:
        if (!keep_unknown_) {
            ledger_.warn(line_, only_white_space(line) ? Warning::OnlyWhiteSpace
                                                       : Warning::NoKnownSetting);
            return;
        }
        break;
    case LineEvent::CheatDropped:
        ledger_.warn(line_, Warning::CheatPastTen);
        break;
    case LineEvent::NotYesNo:
        ledger_.warn(line_, Warning::NotYesNo, value_of(line, scan));
        break;
    case LineEvent::NotNumber:
        ledger_.warn(line_, Warning::NotNumber, value_of(line, scan));
        break;
    case LineEvent::Setting:
    case LineEvent::Cheat:
        break;
    }
    ledger_.took(line_);
}

void Driver::open_entry(std::string_view line) {
    end_copy();
    if (warn_) {
        // Every warning before this header is final now.
        ledger_.discarded(entry_);
        if (!ledger_.empty()) {
            hand_warnings(true);
            // The output's sink prints them before they grow large, even with no output.
            if (warnings_->size() > kLedgerBytes) output_->hand_on();
        }
        ledger_.opened(line_);
    }
    clear_entry();
    opened_ = true;
    ++headers_;
    entry_.section.assign(line);
}

// Lines that end as the output's lines do and follow each other are copied as one run.
void Driver::copy(std::string_view line) {
    wrote_ = line.empty() ? Wrote::CopiedEmptyLine : Wrote::Other;
    const char* const end = line.data() + line.size();
    // A CR before the line's end is a CR LF only when an LF follows it, not in a run of CRs.
    if (static_cast<unsigned char>(*end) != own_end_ || (own_end_size_ == 2 && end[1] != '\n')) {
        end_copy();
        output_->line(line);
        return;
    }
    if (line.data() != copy_end_) {
        end_copy();
        copy_begin_ = line.data();
    }
    copy_end_ = end + own_end_size_;
}

void Driver::end_copy() {
    if (copy_begin_ == copy_end_) return;
    output_->put({copy_begin_, static_cast<std::size_t>(copy_end_ - copy_begin_)});
    copy_begin_ = copy_end_ = nullptr;
}

bool Driver::complete() const {
    return !entry_.good_name.empty() && !entry_.internal_name.empty();
}

// At an empty line, and at the end of a classic run: only an entry with both names.
void Driver::finish_entry() {
    if (complete()) write_and_clear();
}

// Where the run leaves an entry: one that a header opened is written with what it has.
void Driver::leave_entry() {
    if (opened_ || complete()) write_and_clear();
}

void Driver::write_and_clear() {
    RomEntry& entry = entry_;
    wrote_ = Wrote::Other;
    if (warn_) ledger_.written();
    if (!progress_->add(headers_, entry.good_name.view(), entry.cheats_dropped)) {
        // The output's sink prints the full log, even with no output.
        output_->hand_on();
        progress_->add(headers_, entry.good_name.view(), entry.cheats_dropped);
    }
    if (keep_unknown_ && (!complete() || !kept_.empty())) {
        write_with_kept_lines();
    } else {
        write_entry(*output_, entry);
    }
    clear_entry();
}

// The canonical entry without the name lines it has no name for, and with the kept lines just
// before the empty line that closes it.
void Driver::write_with_kept_lines() {
    const RomEntry& entry = entry_;
    set_up_kept_lines();
    rendered_.text.clear();
    write_entry(*scratch_, entry);
    scratch_->flush();
    const std::string_view text = rendered_.text;
    // The writer's first three lines are the section and the two names, in that order.
    const std::size_t good_at = entry.section.view().size() + line_end_.size();
    const std::size_t internal_at =
        good_at + kGoodNameKey.size() + entry.good_name.view().size() + line_end_.size();
    const std::size_t rest_at = internal_at + kInternalNameKey.size() +
                                entry.internal_name.view().size() + line_end_.size();
    const std::size_t end_at = text.size() - line_end_.size();
    output_->put(text.substr(0, good_at));
    if (!entry.good_name.empty()) output_->put(text.substr(good_at, internal_at - good_at));
    if (!entry.internal_name.empty()) output_->put(text.substr(internal_at, rest_at - internal_at));
    output_->put(text.substr(rest_at, end_at - rest_at));
    output_->put(kept_);
    output_->put(text.substr(end_at));
}

void Driver::clear_entry() {
    reset_entry(entry_);
    kept_.clear();
    opened_ = false;
}

} // namespace detail

// Workers beyond this many only wait for the reading and writing of the input and output.
constexpr unsigned kMostWorkers = 4;

Status optimize(Source& input, Sink& output, Sink& console, const Options& options) {
    unsigned threads = options.threads;
    if (threads == Options::kAutomatic) {
        // Asked once: the system is asked each time.
        static const unsigned processors = n64tools::usable_processors();
        threads = processors < kMostWorkers ? processors : kMostWorkers;
    }
    return detail::decode_in_chunks(input, output, console, options, threads);
}

} // namespace brindle
