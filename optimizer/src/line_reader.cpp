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

constexpr char kCR = '\r';
constexpr char kLF = '\n';

// Offset of the first LF, CR or NUL in [p, p + n), or n. Sixteen or eight bytes are tested
// per step: a line end is rare, and a per-byte loop would set the speed of the whole program.
inline std::size_t find_break(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8(kLF);
    const __m128i cr = _mm_set1_epi8(kCR);
    const __m128i nul = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, nul));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (bits != 0) return i + static_cast<std::size_t>(std::countr_zero(bits));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        const auto zero_bytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            // The lowest flagged byte of each test is exact, so the lowest of all three is too.
            const std::uint64_t hits =
                zero_bytes(w) | zero_bytes(w ^ (ones * 0x0A)) | zero_bytes(w ^ (ones * 0x0D));
            if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        }
    }
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == kLF || c == kCR || c == '\0') return i;
    }
    return n;
}

} // namespace

LineReader::LineReader(Source& source)
    : source_(source), buffer_(std::make_unique<char[]>(kCapacity)) {}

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
            const std::size_t at = scanned + find_break(start + scanned, window - scanned);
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

FetchResult fetch_line(LineReader& reader, std::string_view& line) {
    return reader.fetch(line);
}

} // namespace brindle
