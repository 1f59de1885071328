#include "brindle/line_reader.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 18;
// Room for one whole line plus the byte after it, so that CR LF across a refill is seen.
constexpr std::size_t kCapacity = kChunk + kLineLimit + 1;
// The scan loads whole blocks and may look this far past the last byte read; those bytes are
// allocated and zeroed, and never become part of a line.
constexpr std::size_t kBlock = kLinePadding;

constexpr char kCR = '\r';
constexpr char kLF = '\n';

// Offset of the first LF, CR or NUL in [from, limit) of p, or limit. A block is tested per
// step: a line end is rare, and a per-byte loop would set the speed of the whole program.
inline std::size_t find_break(const char* p, std::size_t from, std::size_t limit) {
    for (std::size_t i = from; i < limit; i += kBlock) {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kLF)),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(kCR))),
                                          _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (bits != 0) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
            return at < limit ? at : limit;
        }
#else
        for (std::size_t j = i; j < i + kBlock; ++j) {
            if (p[j] == kLF || p[j] == kCR || p[j] == '\0') return j < limit ? j : limit;
        }
#endif
    }
    return limit;
}

} // namespace

LineReader::LineReader(Source& source)
    : source_(source), buffer_(std::make_unique<char[]>(kCapacity + kBlock)) {}

bool LineReader::refill() {
    if (at_end_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::ptrdiff_t got = source_.read(buffer_.get() + end_, kCapacity - end_);
    if (got <= 0) {
        at_end_ = true;
        failed_ = got < 0;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

FetchResult LineReader::fetch(std::string_view& line) {
    std::size_t scanned = 0; // bytes of the current line known to hold no line end
    for (;;) {
        const char* start = buffer_.get() + begin_;
        const std::size_t avail = end_ - begin_;
        const std::size_t window = avail < kLineLimit ? avail : kLineLimit;
        while (scanned < window) {
            const std::size_t at = find_break(start, scanned, window);
            if (at == window) {
                scanned = window;
                break;
            }
            if (start[at] != kCR) {
                line = {start, at};
                begin_ += at + 1;
                return FetchResult::Line;
            }
            if (at + 1 == avail) {
                scanned = at; // the byte after this CR is not read yet
                break;
            }
            if (start[at + 1] == kLF) {
                line = {start, at};
                begin_ += at + 2;
                return FetchResult::Line;
            }
            scanned = at + 1; // a lone CR is an ordinary character
        }
        if (scanned >= kLineLimit) {
            line = {start, kLineLimit};
            begin_ += kLineLimit;
            return FetchResult::TooLong;
        }
        if (!refill()) {
            line = {buffer_.get() + begin_, end_ - begin_};
            begin_ = end_;
            return FetchResult::End;
        }
    }
}

} // namespace brindle
