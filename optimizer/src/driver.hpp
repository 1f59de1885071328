#pragma once

#include "brindle/decoder.hpp"
#include "brindle/io.hpp"
#include "brindle/line_reader.hpp"
#include "brindle/optimizer.hpp"
#include "brindle/output.hpp"
#include "brindle/rom_entry.hpp"

#include "ledger.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace brindle::detail {

// What a stretch wrote last, for the closing empty line that an empty line copied last makes
// needless.
enum class Wrote : std::uint8_t { Nothing, CopiedEmptyLine, Other };

// How a stretch of the input ends: at a cut, where the next stretch takes over at an entry
// header; with the input (or at the 1024-character stop), which finishes the run; or at a read
// error, which leaves the run unfinished.
enum class Ending { Cut, Finish, ReadFailed };

// Stretch after stretch, in order: a thread waits for the turn of its stretch, does what must
// be done in order, and passes the turn on to the next stretch. Everything done in one turn
// happens before everything done in the next.
class Turns {
public:
    void wait_for(std::size_t stretch);
    void pass(std::size_t stretch);

private:
    // A stretch number, wrapped at 32 bits; the stretches in flight are never that far apart.
    std::atomic<std::uint32_t> next_{0};
    // A thread that has waited long sleeps here. Not std::atomic::wait: where the system has no
    // futex (Windows), the C++ library of the cross build can lose its wake-ups.
    std::mutex mutex_;
    std::condition_variable passed_;
};

// The output of the stretches, gathered into large blocks before it is written, since a write
// costs much the same for a few kilobytes as for this many. A stretch places its bytes during
// its output turn, which only counts them, and copies them in after the turn, so that the next
// stretch need not wait for the copy; whoever copies the last bytes of a block writes it, after
// the block before it.
class Gather {
public:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 17;
    Gather(Sink& output, std::atomic<bool>& failed);

    // Where `count` bytes go in the stream of output; during an output turn only.
    struct Place {
        std::size_t at = 0;
        std::size_t count = 0;
    };
    Place place(std::size_t count);
    // The bytes for a place, at any time after.
    void fill(Place place, const char* bytes);
    // Once every place is filled: writes the last block, which need not be full.
    void finish();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::atomic<std::size_t> filled{0};
    };
    void write_block(std::size_t block, std::size_t size);

    Sink& output_;
    std::atomic<bool>& failed_;
    std::array<Block, 2> blocks_; // block k of the stream is in blocks_[k % 2]
    Turns written_;               // blocks written, in order
    std::size_t placed_ = 0;      // bytes placed, during output turns only
};

// The database is decoded in stretches, one after the other on one thread or side by side on a
// few, and written in their order: a stretch waits for its output turn before it hands
// anything to the output, and for its console turn before it prints its progress lines, so
// both come out as one thread would write them. The console turns run behind the output turns
// on their own, so that printing never holds up the writing.
class WriteOrder {
public:
    // The console takes short lines and needs no large buffer.
    WriteOrder(Sink& output, Sink& console, Sink* warnings)
        : output_(output), console_(console, "\n", kConsoleBytes),
          warnings_(warnings != nullptr ? *warnings : silence_, "\n", kConsoleBytes) {}
    static constexpr std::size_t kConsoleBytes = std::size_t{1} << 14;

    // Stretches side by side gather their output; one stretch alone writes its own. Called
    // before any other thread starts.
    void gather() { gather_ = std::make_unique<Gather>(output_, write_failed_); }

    void wait_output(std::size_t stretch) { output_turns_.wait_for(stretch); }
    void pass_output(std::size_t stretch, Ending ending, Wrote wrote);
    // During an output turn: what the stretches before wrote last.
    Wrote wrote_last() const { return wrote_; }
    void wait_console(std::size_t stretch) { console_turns_.wait_for(stretch); }
    // Ends the console turn of `stretch`, which counted `headers` entry headers and `lines`
    // lines, and the tallies of its warnings.
    void pass_console(std::size_t stretch, std::int64_t headers, std::int64_t lines,
                      const Tallies& tallies, Ending ending);

    // True once the run is over, for a reader that may stop reading; at any time.
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // During an output turn: what later stretches decode once one has ended the run is not
    // written.
    bool write(const char* bytes, std::size_t count);
    // The same in two steps, placed during the turn and copied after it; without a gather
    // the bytes are written at once.
    Gather::Place place(std::string_view bytes);
    void fill(Gather::Place place, const char* bytes);

    // During a console turn: the same for progress lines, and the entry headers counted by
    // every stretch before.
    bool console_over() const { return console_over_; }
    std::int64_t headers_before() const { return headers_before_; }
    std::int64_t lines_before() const { return lines_before_; }
    Output& console() { return console_; }
    Output& warnings() { return warnings_; }

    // Once every stretch has passed: writes what is gathered and the summary of the warnings,
    // and tells how the run went.
    Status finish(bool summary);

private:
    Turns output_turns_;
    Turns console_turns_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> write_failed_{false};
    bool output_over_ = false;
    bool read_failed_ = false;
    bool console_over_ = false;
    Wrote wrote_ = Wrote::Other; // the output's first line
    std::int64_t headers_before_ = 0;
    std::int64_t lines_before_ = 0;
    Tallies tallies_;
    Sink& output_;
    std::unique_ptr<Gather> gather_;
    Output console_;
    class Silence final : public Sink {
    public:
        bool write(const char*, std::size_t) override { return true; }
    } silence_;
    Output warnings_;
};

// The output of one driver, handed on only during its stretch's output turn, which it waits
// for at the first write.
class TurnSink final : public Sink {
public:
    explicit TurnSink(WriteOrder& order) : order_(order) {}
    void begin(std::size_t stretch) {
        stretch_ = stretch;
        held_ = false;
    }
    void hold() {
        if (held_) return;
        order_.wait_output(stretch_);
        held_ = true;
    }
    bool write(const char* bytes, std::size_t count) override {
        hold();
        return order_.write(bytes, count);
    }

private:
    WriteOrder& order_;
    std::size_t stretch_ = 0;
    bool held_ = false;
};

// The progress lines of the entries written, kept as the count of headers before each and its
// name: a stretch learns how many headers came before it only at its turn.
class ProgressLog {
public:
    // False when the log is full and must be printed first.
    bool add(std::int64_t headers, std::string_view name, std::int32_t dropped);

    // Prints every line kept, numbered after `headers_before` headers, and empties the log.
    void print(Output& console, std::int64_t headers_before);
    void clear() { used_ = 0; }

private:
    struct Head {
        std::int64_t headers;
        std::int32_t dropped;
        std::uint32_t size;
    };
    static constexpr std::size_t kCapacity = std::size_t{1} << 13;
    static constexpr std::size_t kNumberBytes = 20; // any 64-bit count
    // Left unset: only the bytes up to used_ are ever read.
    std::array<char, kCapacity> bytes_;
    std::size_t used_ = 0;
};

// How large the buffers of a driver may grow, and how large its output buffer starts.
struct DriverLimits {
    std::size_t read_chunk;
    std::size_t output;
    std::size_t first_output = Output::kSmallest;
};

// Reads the lines of one stretch after another from `input` and decodes them: the line states,
// the drop filter, the entry record, copied lines in runs, entries written as they finish.
class Driver {
public:
    Driver(Source& input, WriteOrder& order, const Options& options, const DriverLimits& limits);
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Sets up at once every buffer that the driver would otherwise set up when it first needs
    // it, so that what it holds does not depend on what it gets to decode.
    void set_up();
    // Starts stretch `stretch`; the first one also writes the output's first line.
    void begin(std::size_t stretch);
    // Decodes every line up to the end that the source reports, or up to the 1024-character
    // stop; false for the stop.
    bool read_lines();
    // Ends the stretch as `ending` says and passes its turn on.
    void end(Ending ending);
    bool read_failed() const { return reader_.failed(); }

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
    void print_progress();
    void set_up_kept_lines();
    void line_of_any_length(std::string_view line);
    void last_line(std::string_view line);
    void note(LineEvent event, std::string_view line, const KeyScan& scan);
    void print_warnings(bool all);

    LineReader reader_;
    WriteOrder& order_;
    TurnSink sink_;
    Output output_;
    // Members rather than on the heap, so that a short run sets up little.
    ProgressLog progress_;
    RomEntry entry_;
    LineState state_ = LineState::Preamble;
    std::size_t stretch_ = 0;
    bool console_held_ = false;
    std::int64_t headers_ = 0; // in this stretch
    int own_end_;
    std::size_t own_end_size_;
    const char* copy_begin_ = nullptr; // the run of copied lines not yet handed to the output
    const char* copy_end_ = nullptr;
    std::string_view line_end_;
    bool keep_unknown_;
    // Warnings are kept, and the lines counted, only when a run reports them.
    bool warn_;
    std::string_view input_name_;
    std::int64_t line_ = 0; // the line at hand, counted from the stretch's first
    Wrote wrote_ = Wrote::Nothing;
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

// Decodes the whole input as one stretch on the calling thread.
void decode_alone(Source& input, WriteOrder& order, const Options& options);

// Decodes the input in stretches on `threads` threads, the calling one included; the others
// start only once the input proves longer than one stretch.
void decode_in_stretches(Source& input, WriteOrder& order, const Options& options,
                         unsigned threads);

} // namespace brindle::detail
