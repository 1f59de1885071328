// Fuzzes the paths of brindle that a large input or an option takes: the input cut into
// stretches at entry headers, and the run that keeps unknown lines. For every input it checks
// that cutting the input changes nothing, its warnings included, that keeping lines only adds
// to the classic run where both read the same lines, and that CR LF line ends change only the
// line ends.
#include "../optimizer/src/driver.hpp"
#include "brindle/io.hpp"
#include "brindle/optimizer.hpp"
#include "brindle_runs.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using brindle_fuzz::Run;
using brindle_fuzz::with_crlf;

void require(bool holds, const char* what) {
    brindle_fuzz::require(holds, "brindle_stretches", what);
}

// The whole input decoded by the calling thread alone, in one piece.
Run alone(std::string_view input, const brindle::Options& options) {
    brindle::MemorySource source(input);
    brindle::StringSink output;
    brindle::StringSink console;
    const brindle::Status status = brindle::optimize(source, output, console, options);
    return {status, std::move(output.text), std::move(console.text)};
}

// The input cut into chunks of about `options.chunk_bytes`, arriving in slices of `chunk` bytes,
// and decoded on two worker threads while one more reads it and this one writes: the cuts and
// the ordering of many threads, at the cost of few threads for every input.
Run in_stretches(std::string_view input, std::size_t chunk, const brindle::Options& options) {
    brindle::MemorySource source(input, chunk);
    brindle::StringSink output;
    brindle::StringSink console;
    const brindle::Status status =
        brindle::detail::decode_in_chunks(source, output, console, options, 2);
    return {status, std::move(output.text), std::move(console.text)};
}

bool same(const Run& a, const Run& b) {
    return a.status == b.status && a.output == b.output && a.console == b.console;
}

// Whether every line of `part` is a line of `all`, in the same order.
bool holds_lines_in_order(std::string_view all, std::string_view part) {
    const auto next_line = [](std::string_view& text) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == text.npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        return line;
    };
    while (!part.empty()) {
        const std::string_view line = next_line(part);
        for (;;) {
            if (all.empty()) return false;
            if (next_line(all) == line) break;
        }
    }
    return true;
}

// Whether a run that keeps unknown lines reads the lines that a classic run reads: no line may
// be long enough to end a classic run, and the last one must have its line end (CRs after it
// belong to that line end).
bool read_alike(std::string_view input) {
    while (!input.empty() && input.back() == '\r') input.remove_suffix(1);
    if (!input.empty() && input.back() != '\n' && input.back() != '\0') return false;
    std::size_t run = 0;
    for (const char c : input) {
        run = c == '\n' || c == '\0' ? 0 : run + 1;
        if (run >= brindle::kLineLimit) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Stretches of 1 to 97 bytes put a cut after nearly every header that may start one, and
    // slices of 1 to 61 bytes put the reads across every cut.
    const std::size_t stretch = 1 + size % 97;
    const std::size_t chunk = 1 + size % 61;

    const Run classic = alone(input, {.threads = 1});
    require(classic.status == brindle::Status::Ok, "a classic run failed");
    require(same(in_stretches(input, chunk, {.chunk_bytes = stretch}), classic),
            "decoding in stretches gives another output than one piece");

    const Run kept = alone(input, {.threads = 1, .keep_unknown = true});
    require(kept.status == brindle::Status::Ok, "a run that keeps unknown lines failed");
    require(!read_alike(input) || holds_lines_in_order(kept.console, classic.console),
            "keeping unknown lines lost a progress line of the classic run");

    // Kept lines hold no LF either, so CR LF may change nothing but the line ends.
    const Run kept_crlf = in_stretches(
        input, chunk, {.line_end = "\r\n", .chunk_bytes = stretch, .keep_unknown = true});
    require(kept_crlf.status == kept.status && kept_crlf.output == with_crlf(kept.output) &&
                kept_crlf.console == kept.console,
            "keeping unknown lines in stretches with CR LF changes more than the line ends");

    // The warnings come numbered and ordered alike, however the input is cut.
    for (const bool keep : {false, true}) {
        brindle::StringSink one;
        brindle::StringSink cut;
        alone(input, {.threads = 1, .keep_unknown = keep, .warnings = &one});
        in_stretches(input, chunk,
                     {.chunk_bytes = stretch, .keep_unknown = keep, .warnings = &cut});
        require(one.text == cut.text, "the warnings depend on how the input is cut");
    }
    return 0;
}
