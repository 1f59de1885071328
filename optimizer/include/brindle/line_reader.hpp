#pragma once

#include "brindle/io.hpp"
#include "brindle/marks.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace brindle {

// A database line holds at most this many characters; the reader stops at the next one.
inline constexpr std::size_t kLineLimit = 1024;
// Every line handed out is followed by at least this many readable bytes, so that it can be
// scanned and copied in whole blocks.
inline constexpr std::size_t kLinePadding = kMarkBlock;

// What fetch_line found: a whole line, the end of the input, or a line too long to hold; when
// long lines are taken whole, Long for a whole line of kLineLimit characters or more.
enum class FetchResult : int { Line = 0, End = -1, TooLong = 1, Long = 2 };

// Where the "=" signs of one line are: bit `first` of `words` stands for the line's first byte,
// and the bits after it for the bytes after it.
struct EqualsMarks {
    const std::uint64_t* words;
    std::size_t first;
};

// Reads lines from a Source through one buffer; the line handed out is a view into that buffer
// and stays valid until the next refill. Each block of bytes read is swept once for its line
// breaks and "=" signs, and the lines and their "=" signs are then found from those marks. The
// buffer starts small and grows while the source fills it, so a small input costs little.
class LineReader {
public:
    // Reads grow up to `last_chunk` bytes at a time.
    static constexpr std::size_t kLastChunk = std::size_t{1} << 18;
    explicit LineReader(Source& source, std::size_t last_chunk = kLastChunk);
    // The most bytes that one read from the source asks for, with that last chunk size.
    static std::size_t read_most(std::size_t last_chunk);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, reading as needed.
    FetchResult fetch(std::string_view& line) {
        FetchResult result{};
        while (!take(line, result)) refill();
        return result;
    }

    // The next line from the bytes already read: false when they hold no whole line, and then
    // refill() must come first. This lets a caller finish with the lines it holds before the
    // buffer moves.
    bool take(std::string_view& line, FetchResult& result) {
        // Nearly every line ends within the 64 bytes from its start, with LF or NUL; anything
        // else goes the long way.
        if (scanned_ == 0) {
            const std::size_t word = begin_ / kMarkBlock;
            const std::size_t shift = begin_ % kMarkBlock;
            std::uint64_t bits = breaks_[word] >> shift;
            if (shift != 0) bits |= breaks_[word + 1] << (kMarkBlock - shift);
            if (bits != 0) {
                const auto at = static_cast<std::size_t>(std::countr_zero(bits));
                const char* const start = buffer_ + begin_;
                if (at < end_ - begin_ && start[at] != '\r') {
                    line = {start, at};
                    begin_ += at + 1;
                    result = FetchResult::Line;
                    return true;
                }
            }
        }
        return take_slow(line, result);
    }
    // Moves the unfinished line to the front of the buffer and reads more after it.
    void refill();

    // The "=" signs of a line handed out since the last refill.
    EqualsMarks equals_of(std::string_view line) const {
        return {equals_, static_cast<std::size_t>(line.data() - buffer_)};
    }

    // True once the source has reported a read error (which also ends the input).
    bool failed() const { return failed_; }

    // Grows the buffer to its largest at once, for a reader that is sure to need it.
    void set_up() {
        if (chunk_ < last_chunk_) allocate(last_chunk_, last_chunk_ + kLineLimit);
    }

    // Hands out a line of kLineLimit characters or more whole, however long, instead of
    // reporting TooLong; the buffer then grows with the longest line.
    void take_long_lines(bool take) { take_long_ = take; }

    // Forgets the input read so far, keeping the buffers, to read the source anew.
    void restart();

private:
    bool take_slow(std::string_view& line, FetchResult& result);
    std::size_t next_break(std::size_t from, std::size_t limit) const;
    // A buffer for reads of `chunk` bytes that holds `bytes` bytes in all.
    void allocate(std::size_t chunk, std::size_t bytes);

    Source& source_;
    std::size_t last_chunk_;
    std::size_t chunk_ = 0;    // bytes asked of the source at a time
    std::size_t capacity_ = 0; // bytes the buffer holds, at least chunk_ + kLineLimit
    // The marks first, then the bytes, in one allocation.
    std::unique_ptr<std::uint64_t[]> storage_;
    char* buffer_ = nullptr;
    std::uint64_t* breaks_ = nullptr;
    std::uint64_t* equals_ = nullptr;
    std::size_t begin_ = 0;   // first byte of the line being read
    std::size_t end_ = 0;     // one past the last byte in the buffer
    std::size_t scanned_ = 0; // bytes after begin_ known to hold no line end
    std::size_t marked_ = 0;  // blocks whose marks are final
    bool filled_ = false;     // the last read gave all that was asked
    bool at_end_ = false;
    bool failed_ = false;
    bool take_long_ = false;
};

// A line ends at LF, at NUL, or at CR LF; a run of CRs right before a line end, or at the end
// of the input, belongs to the line end, and a CR followed by anything else is an ordinary
// character. On End the line holds the unterminated rest; on TooLong it holds the first
// kLineLimit characters.
inline FetchResult fetch_line(LineReader& reader, std::string_view& line) {
    return reader.fetch(line);
}

} // namespace brindle
