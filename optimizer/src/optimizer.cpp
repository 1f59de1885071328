#include "brindle/optimizer.hpp"

#include "brindle/decoder.hpp"
#include "brindle/line_reader.hpp"
#include "brindle/output.hpp"
#include "brindle/rom_entry.hpp"
#include "brindle/writer.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

namespace brindle {
namespace {

static_assert(kLinePadding >= kScanPadding, "entry lines are scanned in place");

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

// Formats one console line into a fixed buffer; the longest is a number and a 1023-byte name.
class ConsoleLine {
public:
    ConsoleLine& text(std::string_view part) {
        const std::size_t n = part.size() < room() ? part.size() : room();
        part.copy(bytes_.data() + size_, n);
        size_ += n;
        return *this;
    }
    ConsoleLine& number(std::int64_t value) {
        const auto result =
            std::to_chars(bytes_.data() + size_, bytes_.data() + bytes_.size(), value);
        if (result.ec == std::errc{}) size_ = static_cast<std::size_t>(result.ptr - bytes_.data());
        return *this;
    }
    void send(Sink& console) const { console.write(bytes_.data(), size_); }

private:
    std::size_t room() const { return bytes_.size() - size_; }
    std::array<char, kTextSize + 64> bytes_{};
    std::size_t size_ = 0;
};

// Where the lines that keep_unknown keeps wait for their entry to be written: one arena per
// run, cleared with the entry and reused, so it grows only with the largest entry.
constexpr std::size_t kKeptReserve = std::size_t{1} << 12;

class Run {
public:
    Run(Source& input, Sink& output, Sink& console, const Options& options)
        : reader_(input), output_(output, options.line_end), console_(console),
          entry_(std::make_unique<RomEntry>()), line_end_(options.line_end),
          keep_unknown_(options.keep_unknown) {
        reset_entry(*entry_);
        if (keep_unknown_) {
            kept_.reserve(kKeptReserve);
            rendered_.text.reserve(kKeptReserve);
            scratch_ = std::make_unique<Output>(rendered_, line_end_);
        }
    }

    Status go() {
        output_.line(kFirstLine);
        std::string_view line;
        while (fetch_line(reader_, line) == FetchResult::Line) process(line);
        // What was read up to a read error is not the whole database, so nothing is finished.
        if (reader_.failed()) {
            output_.flush();
            return Status::ReadFailed;
        }
        if (keep_unknown_) {
            leave_entry();
        } else {
            finish_entry();
        }
        output_.end_line();
        return output_.flush() ? Status::Ok : Status::WriteFailed;
    }

private:
    void process(std::string_view line) {
        KeyScan scan;
        if (state_ == LineState::Entry) {
            scan = scan_keys_padded(line);
            if (scan.commented) return;
            if (keep_unknown_ && !line.empty() && (line.front() == '[' || line.front() == '/')) {
                leave_entry();
            }
        }
        if (!line.empty() && line.front() == '[') {
            state_ = classify_header(line);
            if (state_ == LineState::Entry) {
                clear_entry();
                opened_ = true;
                ++headers_;
            }
        } else if (!line.empty() && line.front() == '/') {
            state_ = LineState::CommentBlock;
        }

        if (state_ != LineState::Entry) {
            output_.line(line);
        } else if (line.empty()) {
            finish_entry();
        } else if (line.front() == '[') {
            entry_->section.assign(line);
        } else if (keep_unknown_) {
            // A cheat line changes one of the two counts, so a line that changes neither and
            // holds no "=" key is one that the record cannot hold.
            const std::int32_t cheats = entry_->cheat_count + entry_->cheats_dropped;
            apply_line(*entry_, line, scan);
            if (scan.key == kNoKey && entry_->cheat_count + entry_->cheats_dropped == cheats) {
                kept_.append(line);
                kept_.append(line_end_);
            }
        } else {
            apply_line(*entry_, line, scan);
        }
    }

    bool complete() const { return !entry_->good_name.empty() && !entry_->internal_name.empty(); }

    // At an empty line, and at the end of a classic run: only an entry with both names.
    void finish_entry() {
        if (complete()) write_and_clear();
    }

    // Where the run leaves an entry: one that a header opened is written with what it has.
    void leave_entry() {
        if (opened_ || complete()) write_and_clear();
    }

    void write_and_clear() {
        RomEntry& entry = *entry_;
        // Numbered from the count of headers plus one, so the first entry is reported as 2.
        ConsoleLine()
            .number(headers_ + 1)
            .text(":")
            .text(entry.good_name.view())
            .text("\n")
            .send(console_);
        if (entry.cheats_dropped > 0) {
            ConsoleLine()
                .text("  ")
                .number(entry.cheats_dropped)
                .text(" cheat lines past the tenth dropped\n")
                .send(console_);
        }
        if (keep_unknown_ && (!complete() || !kept_.empty())) {
            write_with_kept_lines();
        } else {
            write_entry(output_, entry);
        }
        clear_entry();
    }

    // The canonical entry without the name lines it has no name for, and with the kept lines
    // just before the empty line that closes it.
    void write_with_kept_lines() {
        const RomEntry& entry = *entry_;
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
        output_.put(text.substr(0, good_at));
        if (!entry.good_name.empty()) output_.put(text.substr(good_at, internal_at - good_at));
        if (!entry.internal_name.empty()) {
            output_.put(text.substr(internal_at, rest_at - internal_at));
        }
        output_.put(text.substr(rest_at, end_at - rest_at));
        output_.put(kept_);
        output_.put(text.substr(end_at));
    }

    void clear_entry() {
        reset_entry(*entry_);
        kept_.clear();
        opened_ = false;
    }

    static constexpr std::string_view kGoodNameKey = kKeys[0].text;
    static constexpr std::string_view kInternalNameKey = kKeys[1].text;
    static_assert(kGoodNameKey == "Good Name=" && kInternalNameKey == "Internal Name=");

    LineReader reader_;
    Output output_;
    Sink& console_;
    std::unique_ptr<RomEntry> entry_;
    std::string_view line_end_;
    bool keep_unknown_;
    LineState state_ = LineState::Preamble;
    std::int64_t headers_ = 0;
    // Whether a header opened the record and it has not been written since.
    bool opened_ = false;
    std::string kept_;
    StringSink rendered_;
    std::unique_ptr<Output> scratch_;
};

} // namespace

LineState classify_header(std::string_view line) {
    for (const BlockWord& block : kBlockWords) {
        if (line.find(block.word) != std::string_view::npos) return block.state;
    }
    return LineState::Entry;
}

Status optimize(Source& input, Sink& output, Sink& console, const Options& options) {
    Run run(input, output, console, options);
    return run.go();
}

} // namespace brindle
