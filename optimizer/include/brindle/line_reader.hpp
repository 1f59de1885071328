#pragma once

#include "brindle/io.hpp"

#include <cstddef>
#include <memory>
#include <string_view>

namespace brindle {

// A database line holds at most this many characters; the reader stops at the next one.
inline constexpr std::size_t kLineLimit = 1024;
inline constexpr std::size_t kLinePadding = 16;

// What fetch_line found: a whole line, the end of the input, or a line too long to hold.
enum class FetchResult : int { Line = 0, End = -1, TooLong = 1 };

// Reads lines from a Source through one buffer allocated at construction; the line handed out
// is a view into that buffer, stays valid until the next call, and is followed by at least
// kLinePadding readable bytes.
class LineReader {
public:
    explicit LineReader(Source& source);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    FetchResult fetch(std::string_view& line);
    // True once the source has reported a read error (which also ends the input).
    bool failed() const { return failed_; }

private:
    bool refill();

    Source& source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0; // first byte of the line being read
    std::size_t end_ = 0;   // one past the last byte in the buffer
    bool at_end_ = false;
    bool failed_ = false;
};

// A line ends at LF, at NUL, or at CR LF (the CR is not part of the line); a CR followed by
// anything else is an ordinary character. On End the line holds the unterminated rest; on
// TooLong it holds the first kLineLimit characters.
inline FetchResult fetch_line(LineReader& reader, std::string_view& line) {
    return reader.fetch(line);
}

} // namespace brindle
