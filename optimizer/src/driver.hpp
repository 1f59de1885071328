#pragma once

#include "brindle/decoder.hpp"
#include "brindle/io.hpp"
#include "brindle/line_reader.hpp"
#include "brindle/options.hpp"
#include "brindle/output.hpp"
#include "brindle/rom_entry.hpp"

#include "ledger.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace brindle::detail {

// What a piece of the output wrote last, for the closing empty line that an empty line copied
// last makes needless.
enum class Wrote : std::uint8_t { Nothing, CopiedEmptyLine, Other };

// How the decoding of a chunk ends: at a cut, where the next chunk takes over at an entry
// header; with the input (or at the 1024-character stop), which finishes the run; or at a read
// error, which leaves the run unfinished.
enum class Ending { Cut, Finish, ReadFailed };

// The progress lines of the entries written, kept as the count of headers before each and its
// name: a chunk learns how many headers came before it only when it is written. The log holds
// up to its capacity; its buffer is set up small and grows while it is filled, unless set_up()
// makes it full size at once.
class ProgressLog {
public:
    explicit ProgressLog(std::size_t capacity) : capacity_(capacity) {}

    void set_up() { grow(capacity_); }
    // False when the log is full and must be printed first; full() then tells so until it is.
    bool add(std::int64_t headers, std::string_view name, std::int32_t dropped);
    bool full() const { return full_; }
    bool empty() const { return used_ == 0; }

    // Prints every line kept, numbered after `headers_before` headers, each line whole, and
    // empties the log.
    void print(Output& console, std::int64_t headers_before);

private:
    struct Head {
        std::int64_t headers;
        std::int32_t dropped;
        std::uint32_t size;
    };
    static constexpr std::size_t kNumberBytes = 20; // any 64-bit count
    static constexpr std::size_t kFirstBytes = std::size_t{1} << 10;
    // Room for at least `least` bytes, keeping those logged.
    void grow(std::size_t least);
    // Left unset: only the bytes up to used_ are ever read.
    std::unique_ptr<char[]> bytes_;
    std::size_t allocated_ = 0;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool full_ = false;
};

// Decodes the lines that `input` gives: the line states, the drop filter, the entry record,
// copied lines in runs, entries written as they finish. What it decodes goes where direct()
// says, and may be sent elsewhere between two reads of the input.
class Driver {
public:
    // The line reader reads up to `read_chunk` bytes of the input at a time.
    Driver(Source& input, const Options& options, std::size_t read_chunk);
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Sets up at once every buffer that the driver would otherwise set up when it first needs
    // it, so that what it holds does not depend on what it gets to decode.
    void set_up();
    // The output, progress lines and warnings of what is decoded next; the sink of `output`
    // takes the output whenever it fills up, and is called with nothing more to write when the
    // progress log is full or the warnings have grown large, to print them. The warnings that
    // are final go to `warnings` when they are handed on, numbered from the first line decoded
    // for it.
    void direct(Output& output, ProgressLog& progress, Ledger& warnings);
    // Starts a chunk, from the line state and entry record of the run's start; the first chunk
    // also writes the output's first line, and does not copy that line from its input.
    void begin(bool first);
    // Decodes every line up to the end that the source reports, or up to the 1024-character
    // stop; false for the stop. A failed output ends it early.
    bool read_lines();
    // Ends the chunk as `ending` says.
    void end(Ending ending);
    // Moves the warnings that are final (with `all`, every one: the chunk is over) to the
    // ledger given to direct().
    void hand_warnings(bool all);
    // The entry headers met since the last call.
    std::int64_t take_headers();
    // The lines read since the last call (or direct()), and what was written last since the
    // last call.
    std::int64_t take_lines();
    Wrote take_wrote();

private:
    void block_line(std::string_view line);
    void entry_line(std::string_view line);
    void open_entry(std::string_view line);
    void copy(std::string_view line);
    void end_copy();
    void finish_entry();
    void leave_entry();
    bool complete() const;
    void write_and_clear();
    void write_with_kept_lines();
    void clear_entry();
    void set_up_kept_lines();
    void line_of_any_length(std::string_view line);
    void last_line(std::string_view line);
    void note(LineEvent event, std::string_view line, const KeyScan& scan);

    LineReader reader_;
    Output* output_ = nullptr;
    ProgressLog* progress_ = nullptr;
    Ledger* warnings_ = nullptr;
    RomEntry entry_;
    LineState state_ = LineState::Preamble;
    std::int64_t headers_ = 0;
    int own_end_;
    std::size_t own_end_size_;
    const char* copy_begin_ = nullptr; // the run of copied lines not yet handed to the output
    const char* copy_end_ = nullptr;
    std::string_view line_end_;
    bool keep_unknown_;
    // Warnings are kept only when a run reports them.
    bool warn_;
    bool first_ = false;
    std::int64_t line_ = 0;       // the line at hand, counted from the chunk's first
    std::int64_t slot_first_ = 0; // the last line before those of the ledger directed to
    Wrote wrote_ = Wrote::Nothing;
    // The warnings of the chunk that may still change, those of the record at hand.
    Ledger ledger_;
    // Whether a header opened the record and it has not been written since.
    bool opened_ = false;
    // The lines that keep_unknown keeps, waiting for their entry: one arena per driver, cleared
    // with the entry and reused, so it grows only with the largest entry.
    std::string kept_;
    // An entry with kept lines is first rendered here, then spliced into the output; both are
    // set up at the first such entry.
    StringSink rendered_;
    std::unique_ptr<Output> scratch_;
};

// A sink for what no one asked for.
class Silence final : public Sink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

// Decodes the input in chunks on `workers` threads, while one more reads it and the calling
// thread writes; with one worker, or an input of one piece, the calling thread does it all.
Status decode_in_chunks(Source& input, Sink& output, Sink& console, const Options& options,
                        unsigned workers);

} // namespace brindle::detail
