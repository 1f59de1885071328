#pragma once

#include "brindle/io.hpp"

#include <cstddef>
#include <string_view>

namespace brindle {

// The kind of block the current line stands in; only Entry has behaviour of its own.
enum class LineState : int {
    Entry = 0,
    Meta = 1,
    MicrocodeIdentifiers = 2,
    RomStatus = 3,
    CommentBlock = 4,
    Preamble = 5,
};

inline constexpr std::string_view kBanner = "== Brindlewort Ver 0.03 by Vexmoor ==\n\n";
inline constexpr std::string_view kFirstLine = "// *** Optimised by Brindlewort Ver 0.03 ***";

struct Options {
    // Written at the end of every output line: LF, or CR LF where the platform wants it.
    std::string_view line_end = "\n";
    // Threads that decode stretches of a large input side by side, the calling one included;
    // with 1 the calling thread does everything. The default takes a few, as the processors
    // allow.
    static constexpr unsigned kAutomatic = ~0U;
    unsigned threads = kAutomatic;
    // Input bytes that a thread reads and decodes at a time, about; an input no longer than
    // this is decoded without starting a thread. Tests make it small to cut the input often.
    std::size_t stretch_bytes = std::size_t{1} << 15;
    // Keeps the lines of an entry that hold no known key, and writes every entry that a header
    // opened when the run leaves it, whether or not it has both names; also keeps a last line
    // without a line end, and takes a line of any length whole.
    bool keep_unknown = false;
    // Where the warnings go, "INPUT:LINE: what" a line, in the order of their lines, and the
    // summary after them; none without a sink.
    Sink* warnings = nullptr;
    // The INPUT of the warnings, as the user gave it.
    std::string_view input_name = "-";
};

enum class Status { Ok, ReadFailed, WriteFailed };

// The state a header line (one that starts with "[") opens.
LineState classify_header(std::string_view line);

// Reads the whole database from `input`, writes the normalised copy to `output` and the
// progress lines to `console`. The output is flushed but not closed.
Status optimize(Source& input, Sink& output, Sink& console, const Options& options = {});

} // namespace brindle
