#include "brindle/line_reader.hpp"

#include <bit>
#include <cstring>

namespace brindle {
namespace {

// The first read is small, so that a small input pays for little; each read that fills its
// buffer makes the next one four times larger, up to the last chunk size.
constexpr std::size_t kFirstChunk = std::size_t{1} << 10;

constexpr char kCR = '\r';
constexpr char kLF = '\n';

} // namespace

LineReader::LineReader(Source& source, std::size_t last_chunk)
    : source_(source), last_chunk_(last_chunk < kFirstChunk ? kFirstChunk : last_chunk) {
    allocate(kFirstChunk, kFirstChunk + kLineLimit);
}

std::size_t LineReader::read_most(std::size_t last_chunk) {
    return (last_chunk < kFirstChunk ? kFirstChunk : last_chunk) + kLineLimit;
}

void LineReader::restart() {
    begin_ = end_ = scanned_ = marked_ = 0;
    at_end_ = failed_ = false;
}

void LineReader::allocate(std::size_t chunk, std::size_t bytes) {
    // Room for a whole chunk behind an unfinished line, and one more block that the sweep may
    // read and that keeps kLinePadding readable bytes behind every line.
    const std::size_t blocks = (bytes + kMarkBlock - 1) / kMarkBlock + 1;
    constexpr std::size_t kWordsPerBlock = kMarkBlock / sizeof(std::uint64_t);
    auto storage = std::make_unique_for_overwrite<std::uint64_t[]>(blocks * (2 + kWordsPerBlock));
    // Zeroed: a quick look reads the marks of the block after a line's first, swept or not.
    std::memset(storage.get(), 0, 2 * blocks * sizeof(std::uint64_t));
    char* const buffer = reinterpret_cast<char*>(storage.get() + 2 * blocks);
    if (buffer_ != nullptr) std::memcpy(buffer, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    storage_ = std::move(storage);
    breaks_ = storage_.get();
    equals_ = storage_.get() + blocks;
    buffer_ = buffer;
    chunk_ = chunk;
    capacity_ = bytes;
    marked_ = 0;
}

void LineReader::refill() {
    if (at_end_) return;
    if (begin_ > 0) {
        std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        marked_ = 0;
    }
    if (filled_ && chunk_ < last_chunk_) {
        const std::size_t chunk = chunk_ * 4 < last_chunk_ ? chunk_ * 4 : last_chunk_;
        allocate(chunk, capacity_ > chunk + kLineLimit ? capacity_ : chunk + kLineLimit);
    }
    // Only a line taken whole, or one in a long run of CRs, outgrows the buffer; it doubles, so
    // that a long line costs a few copies.
    if (capacity_ - end_ < kLineLimit) {
        const std::size_t least = end_ + chunk_ + kLineLimit;
        allocate(chunk_, 2 * capacity_ > least ? 2 * capacity_ : least);
    }
    // At most one chunk and a line at a time, whatever the buffer holds, as readers of the
    // source expect.
    const std::size_t room = capacity_ - end_;
    const std::size_t want = room < chunk_ + kLineLimit ? room : chunk_ + kLineLimit;
    const std::ptrdiff_t got = source_.read(buffer_ + end_, want);
    if (got <= 0) {
        // The bytes moved to the front are marked anew, for the CRs at the end of the input.
        at_end_ = true;
        failed_ = got < 0;
    } else {
        filled_ = static_cast<std::size_t>(got) == want;
        end_ += static_cast<std::size_t>(got);
    }
    // The sweep reads on to the end of the last block, and lines are padded beyond that.
    std::memset(buffer_ + end_, 0, kMarkBlock);
    // The last block may be partial; it is swept again once the bytes after it are read.
    const std::size_t blocks = (end_ + kMarkBlock - 1) / kMarkBlock;
    mark_blocks(buffer_ + marked_ * kMarkBlock, blocks - marked_,
                {breaks_ + marked_, equals_ + marked_});
    marked_ = end_ / kMarkBlock;
}

// Offset of the first line break in [from, limit) of the buffer, or limit.
std::size_t LineReader::next_break(std::size_t from, std::size_t limit) const {
    std::size_t word = from / kMarkBlock;
    std::uint64_t bits = breaks_[word] & (~std::uint64_t{0} << (from % kMarkBlock));
    while (bits == 0) {
        ++word;
        if (word * kMarkBlock >= limit) return limit;
        bits = breaks_[word];
    }
    const std::size_t at = word * kMarkBlock + static_cast<std::size_t>(std::countr_zero(bits));
    return at < limit ? at : limit;
}

bool LineReader::take_slow(std::string_view& line, FetchResult& result) {
    const char* const start = buffer_ + begin_;
    const std::size_t avail = end_ - begin_;
    // A line is looked at up to its limit, unless lines are taken whole; only a run of CRs
    // that starts before the limit is followed past it, to see whether it ends the line.
    const std::size_t window = take_long_ || avail < kLineLimit ? avail : kLineLimit;
    std::size_t scanned = scanned_;
    while (scanned < window) {
        const std::size_t at = next_break(begin_ + scanned, begin_ + window) - begin_;
        if (at == window) {
            scanned = window;
            break;
        }
        if (start[at] != kCR) {
            line = {start, at};
            begin_ += at + 1;
            scanned_ = 0;
            result = at < kLineLimit ? FetchResult::Line : FetchResult::Long;
            return true;
        }
        std::size_t after = at + 1;
        while (after < avail && start[after] == kCR) ++after;
        if (after == avail) {
            if (at_end_) {
                line = {start, at};
                begin_ = end_;
                scanned_ = 0;
                result = FetchResult::End;
                return true;
            }
            scanned_ = at; // the byte after the CRs is not read yet
            return false;
        }
        if (start[after] == kLF || start[after] == '\0') {
            line = {start, at};
            begin_ += after + 1;
            scanned_ = 0;
            result = at < kLineLimit ? FetchResult::Line : FetchResult::Long;
            return true;
        }
        scanned = after; // CRs before an ordinary character are ordinary characters
    }
    if (!take_long_ && scanned >= kLineLimit) {
        line = {start, kLineLimit};
        begin_ += kLineLimit;
        scanned_ = 0;
        result = FetchResult::TooLong;
        return true;
    }
    if (at_end_) {
        line = {start, avail};
        begin_ = end_;
        scanned_ = 0;
        result = FetchResult::End;
        return true;
    }
    scanned_ = scanned;
    return false;
}

} // namespace brindle
