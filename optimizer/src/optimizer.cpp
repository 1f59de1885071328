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

class Run {
public:
    Run(Source& input, Sink& output, Sink& console, const Options& options)
        : reader_(input), output_(output, options.line_end), console_(console),
          entry_(std::make_unique<RomEntry>()) {
        reset_entry(*entry_);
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
        finish_entry();
        output_.end_line();
        return output_.flush() ? Status::Ok : Status::WriteFailed;
    }

private:
    void process(std::string_view line) {
        KeyScan scan;
        if (state_ == LineState::Entry) {
            scan = scan_keys_padded(line);
            if (scan.commented) return;
        }
        if (!line.empty() && line.front() == '[') {
            state_ = classify_header(line);
            if (state_ == LineState::Entry) {
                reset_entry(*entry_);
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
        } else {
            apply_line(*entry_, line, scan);
        }
    }

    void finish_entry() {
        RomEntry& entry = *entry_;
        if (entry.good_name.empty() || entry.internal_name.empty()) return;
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
        write_entry(output_, entry);
        reset_entry(entry);
    }

    LineReader reader_;
    Output output_;
    Sink& console_;
    std::unique_ptr<RomEntry> entry_;
    LineState state_ = LineState::Preamble;
    std::int64_t headers_ = 0;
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
