#include "brindle/optimizer.hpp"

#include "brindle/decoder.hpp"
#include "brindle/line_reader.hpp"
#include "brindle/output.hpp"
#include "brindle/rom_entry.hpp"
#include "brindle/writer.hpp"

#include <array>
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

class Run {
public:
    Run(Source& input, Sink& output, Sink& console, const Options& options)
        : reader_(input), output_(output, options.line_end), console_(console, "\n"),
          entry_(std::make_unique<RomEntry>()), own_end_(own_line_end(options.line_end)),
          own_end_size_(options.line_end.size()) {
        reset_entry(*entry_);
    }

    Status go() {
        output_.line(kFirstLine);
        std::string_view line;
        FetchResult result{};
        for (;;) {
            if (!reader_.take(line, result)) {
                end_copy(); // the lines it points into are about to move
                reader_.refill();
                continue;
            }
            if (result != FetchResult::Line) break;
            if (state_ == LineState::Entry) {
                entry_line(line);
            } else {
                block_line(line);
            }
        }
        end_copy();
        const bool read = !reader_.failed();
        // What was read up to a read error is not the whole database, so nothing is finished.
        if (read) {
            finish_entry();
            output_.end_line();
        }
        console_.flush();
        const bool written = output_.flush();
        if (!read) return Status::ReadFailed;
        return written ? Status::Ok : Status::WriteFailed;
    }

private:
    // A line outside any entry: only a header line can change what the next lines are.
    void block_line(std::string_view line) {
        if (!line.empty() && line.front() == '[') {
            state_ = classify_header(line);
            if (state_ == LineState::Entry) {
                open_entry(line);
                return;
            }
        } else if (!line.empty() && line.front() == '/') {
            state_ = LineState::CommentBlock;
        }
        copy(line);
    }

    void entry_line(std::string_view line) {
        const KeyScan scan = scan_keys(line, reader_.equals_of(line));
        if (scan.commented) return;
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
        } else {
            apply_line(*entry_, line, scan);
        }
    }

    void open_entry(std::string_view line) {
        end_copy();
        reset_entry(*entry_);
        ++headers_;
        entry_->section.assign(line);
    }

    // Lines that end as the output's lines do and follow each other are copied as one run.
    void copy(std::string_view line) {
        const char* const end = line.data() + line.size();
        if (static_cast<unsigned char>(*end) != own_end_) {
            end_copy();
            output_.line(line);
            return;
        }
        if (line.data() != copy_end_) {
            end_copy();
            copy_begin_ = line.data();
        }
        copy_end_ = end + own_end_size_;
    }

    void end_copy() {
        if (copy_begin_ == copy_end_) return;
        output_.put({copy_begin_, static_cast<std::size_t>(copy_end_ - copy_begin_)});
        copy_begin_ = copy_end_ = nullptr;
    }

    void finish_entry() {
        RomEntry& entry = *entry_;
        if (entry.good_name.empty() || entry.internal_name.empty()) return;
        // Numbered from the count of headers plus one, so the first entry is reported as 2.
        console_.put_number(headers_ + 1);
        console_.put(":");
        console_.line(entry.good_name.view());
        if (entry.cheats_dropped > 0) {
            console_.put("  ");
            console_.put_number(entry.cheats_dropped);
            console_.line(" cheat lines past the tenth dropped");
        }
        write_entry(output_, entry);
        reset_entry(entry);
    }

    LineReader reader_;
    Output output_;
    Output console_;
    std::unique_ptr<RomEntry> entry_;
    LineState state_ = LineState::Preamble;
    std::int64_t headers_ = 0;
    int own_end_;
    std::size_t own_end_size_;
    const char* copy_begin_ = nullptr; // the run of copied lines not yet handed to the output
    const char* copy_end_ = nullptr;
};

} // namespace

LineState classify_header(std::string_view line) {
    if (!may_hold_block_word(line)) return LineState::Entry;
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
