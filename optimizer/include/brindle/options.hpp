#pragma once

#include <cstddef>
#include <string_view>

namespace n64tools {
class ThreadCrew;
}

namespace brindle {

class Sink;

// The kind of block the current line stands in; only Entry has behaviour of its own.
enum class LineState : int {
    Entry = 0,
    Meta = 1,
    MicrocodeIdentifiers = 2,
    RomStatus = 3,
    CommentBlock = 4,
    Preamble = 5,
};

// The state a header line (one that starts with "[") opens.
LineState classify_header(std::string_view line);

inline constexpr std::string_view kFirstLine = "// *** Optimised by Brindlewort Ver 0.03 ***";

struct Options {
    // Written at the end of every output line: LF, or CR LF where the platform wants it.
    std::string_view line_end = "\n";
    // Threads that decode chunks of a large input side by side, besides the thread that reads
    // it and the calling thread, which writes; with 1 the calling thread does everything. The
    // default takes a few, as the processors allow.
    static constexpr unsigned kAutomatic = ~0U;
    unsigned threads = kAutomatic;
    // Input bytes in one chunk, about; an input no longer than this is decoded on the calling
    // thread alone. Tests make it small to cut the input often.
    std::size_t chunk_bytes = std::size_t{1} << 18;
    // Keeps the lines of an entry that hold no known key, and writes every entry that a header
    // opened when the run leaves it, whether or not it has both names; also keeps a last line
    // without a line end, and takes a line of any length whole.
    bool keep_unknown = false;
    // Where the warnings go, "INPUT:LINE: what" a line, in the order of their lines, and the
    // summary after them; none without a sink.
    Sink* warnings = nullptr;
    // The INPUT of the warnings, as the user gave it.
    std::string_view input_name = "-";
    // Threads lent to the run's reader and workers by a caller that makes many runs (the
    // tests), so that they start once; with none, the run starts its own.
    n64tools::ThreadCrew* crew = nullptr;
};

enum class Status { Ok, ReadFailed, WriteFailed };

} // namespace brindle
