// What the pipeline's steps are to brindle: the reader cuts the input at entry headers, a
// worker decodes a chunk with a driver of its own into its pieces' slots, and the calling
// thread writes each slot's output and prints its progress lines and warnings, numbered after
// the headers and the lines of the pieces before. With one worker, or an input of one piece, the
// calling thread takes each step in turn, piece after piece, through two slots.
#include "brindle/decoder.hpp"

#include "driver.hpp"
#include "pipeline.hpp"

#include <cstring>
#include <vector>

namespace brindle::detail {
namespace {

// True when the line from `at` is one where a chunk may begin: a whole line, no longer than a
// line may be, that opens an entry whatever comes before it. Such a header discards the entry
// before it and starts the next from nothing, with the state it sets, so a thread can take
// over there knowing nothing of the bytes before.
bool opens_entry_anyway(std::string_view bytes, std::size_t at) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\0') ++end;
    if (end == bytes.size()) return false;
    // Taken with the CR of a CR LF, the line may seem one character too long, never too short.
    const std::string_view line = bytes.substr(at, end - at);
    // In an entry a commented-out key drops the line; elsewhere it would open one.
    return line.size() < kLineLimit && classify_header(line) == LineState::Entry &&
           !scan_keys(line).commented;
}

// Where the last piece that can be cut from `bytes` ends: at the last line after the first
// that opens an entry anyway; 0 when there is none.
std::size_t last_cut(std::string_view bytes) {
    for (std::size_t at = bytes.size(); at-- > 1;) {
        if (bytes[at] != '[' || (bytes[at - 1] != '\n' && bytes[at - 1] != '\0')) continue;
        if (opens_entry_anyway(bytes, at)) return at;
    }
    return 0;
}

// Slots beyond one for each worker: the piece being read and the one being written.
constexpr std::size_t kSpareSlots = 2;
// A slot's input starts this small and grows four times larger each time the input fills it,
// so that a small input sets up little.
constexpr std::size_t kFirstInputBytes = std::size_t{1} << 10;
// A piece grows past its size only while no line to cut it at has come; where none comes, the
// chunk goes on in the next piece.
constexpr std::size_t kPieceSlack = 2 * kLineLimit;
// The progress log of a slot holds a quarter of its piece and this much, room for the longest
// line whatever the piece.
constexpr std::size_t kProgressSlack = std::size_t{1} << 12;
// What a worker's line reader takes from a piece at a time.
constexpr std::size_t kWorkerReadBytes = std::size_t{1} << 15;

// The console takes short lines and needs no large buffer.
constexpr std::size_t kConsoleBytes = std::size_t{1} << 14;

class ChunkStages;
using ChunkPipeline = Pipeline<ChunkStages>;

// One slot of the ring: a piece of the input, set by the reader, and what a worker decodes
// from it. Its buffers start small and grow with what they are given, unless set up at their
// full size at once.
struct Slot final : Sink {
    Slot(ChunkStages& stages, std::size_t index, std::size_t piece_bytes, const Options& options)
        : stages(stages), index(index), piece_bytes(piece_bytes),
          progress(piece_bytes / 4 + kProgressSlack),
          output(*this, options.line_end, 2 * piece_bytes), warn(options.warnings != nullptr) {}

    // Keeps the first `kept` bytes of the input.
    void set_up(std::size_t kept) {
        grow_input(piece_bytes + kPieceSlack, kept);
        progress.set_up();
        output.set_up();
        if (warn) warnings.set_up();
    }

    // Room for at least `least` bytes of input, keeping the first `kept`; once four times
    // larger reaches a piece, the whole piece and its slack.
    void grow_input(std::size_t least, std::size_t kept) {
        const std::size_t full = piece_bytes + kPieceSlack;
        std::size_t size = capacity == 0 ? kFirstInputBytes : capacity;
        while (size < least && size < full) size = size * 4 >= piece_bytes ? full : size * 4;
        if (size > full) size = full;
        if (size <= capacity) return;
        auto bytes = std::make_unique_for_overwrite<char[]>(size);
        if (kept > 0) std::memcpy(bytes.get(), input.get(), kept);
        input = std::move(bytes);
        capacity = size;
    }

    // The output's sink, called on the worker: the output, and the progress lines and the
    // warnings when their turn has come, go to the calling thread, which writes them from here
    // before this returns.
    bool write(const char*, std::size_t) override;

    ChunkStages& stages;
    std::size_t index;
    std::size_t piece_bytes;
    std::unique_ptr<char[]> input;
    std::size_t capacity = 0; // of the input
    std::size_t size = 0;
    PieceEnd end = PieceEnd::Last;
    bool read_failed = false;
    ChunkPipeline* pipeline = nullptr;
    std::size_t piece = 0;
    ProgressLog progress;
    Output output;
    bool warn;
    Ledger warnings; // numbered from the piece's first line
    std::int64_t headers = 0;
    std::int64_t lines = 0;
    Wrote wrote = Wrote::Nothing;
    Ending ending = Ending::Cut;
};

class ChunkWorker;

class ChunkStages {
public:
    using Worker = ChunkWorker;

    ChunkStages(Source& input, Sink& output, Sink& console, const Options& options)
        : input_(input), output_(output), console_(console, "\n", kConsoleBytes),
          warnings_(options.warnings != nullptr ? *options.warnings : silence_, "\n",
                    kConsoleBytes),
          options_(options), piece_bytes_(options.chunk_bytes < 1 ? 1 : options.chunk_bytes),
          first_slot_(*this, 0, piece_bytes_, options) {}

    Slot& slot(std::size_t index) { return index == 0 ? first_slot_ : *more_slots_[index - 1]; }
    std::size_t slots() const { return 1 + more_slots_.size(); }
    const Options& options() const { return options_; }
    bool write_failed() const { return write_failed_; }
    // Slots up to `depth`, every one at its full size at once, for an input longer than a
    // piece: what the run holds then does not depend on how many of them its input fills.
    void set_up_slots(std::size_t depth) {
        while (slots() < depth) {
            more_slots_.push_back(std::make_unique<Slot>(*this, slots(), piece_bytes_, options_));
        }
        for (std::size_t index = 0; index < slots(); ++index) {
            // The first slot keeps its piece and the bytes carried after it.
            Slot& read = slot(index);
            read.set_up(index == carried_slot_ ? carried_at_ + carried_size_ : read.size);
        }
    }

    PieceEnd read(std::size_t index, const std::atomic<bool>& stopped) {
        Slot& slot = this->slot(index);
        // The bytes after the last cut of the piece before, still in its slot.
        std::size_t size = carried_size_;
        slot.grow_input(size, 0);
        if (size > 0) {
            std::memcpy(slot.input.get(), this->slot(carried_slot_).input.get() + carried_at_,
                        size);
        }
        slot.read_failed = false;
        for (;;) {
            const std::size_t cut = size < piece_bytes_ ? 0 : last_cut({slot.input.get(), size});
            if (cut != 0 || size == piece_bytes_ + kPieceSlack) {
                slot.size = cut == 0 ? size : cut;
                carried_slot_ = index;
                carried_at_ = slot.size;
                carried_size_ = size - slot.size;
                return slot.end = cut == 0 ? PieceEnd::Continues : PieceEnd::Cut;
            }
            // What is read once the run has stopped is never used.
            if (stopped) return PieceEnd::Last;
            if (size == slot.capacity) slot.grow_input(size + 1, size);
            // Up to the piece's size first, so that the cut is looked for where it always is,
            // however the input arrives; then on into the slack while no cut has come.
            const std::size_t end = size < piece_bytes_ ? piece_bytes_ : piece_bytes_ + kPieceSlack;
            const std::size_t want = (end < slot.capacity ? end : slot.capacity) - size;
            const std::ptrdiff_t got = input_.read(slot.input.get() + size, want);
            if (got <= 0) {
                slot.read_failed = got < 0;
                slot.size = size;
                return slot.end = PieceEnd::Last;
            }
            size += static_cast<std::size_t>(got);
        }
    }

    bool write(std::size_t index, bool whole) {
        Slot& slot = this->slot(index);
        const std::string_view bytes = slot.output.buffered();
        if (!write_failed_ && !bytes.empty())
            write_failed_ = !output_.write(bytes.data(), bytes.size());
        // The lines for the console come in turns: at the end of each piece, and before the log
        // of either kind outgrows its bound, which the driver asks for with a write; never at a
        // point that depends on how full the output was.
        if (whole || slot.progress.full() || slot.warnings.size() > kLedgerBytes) {
            print_lines(slot);
        }
        if (!whole) return !write_failed_;
        slot.output.drop_buffered();
        headers_before_ += slot.headers;
        lines_before_ += slot.lines;
        tallies_ += slot.warnings.take_tallies();
        if (slot.wrote != Wrote::Nothing) wrote_ = slot.wrote;
        read_failed_ = slot.ending == Ending::ReadFailed;
        // An empty line copied last, here or in a piece before, makes the closing one needless.
        if (slot.ending == Ending::Finish && wrote_ != Wrote::CopiedEmptyLine && !write_failed_) {
            write_failed_ = !output_.write(options_.line_end.data(), options_.line_end.size());
        }
        return !write_failed_ && slot.ending == Ending::Cut;
    }

    Status finish() {
        console_.flush();
        if (options_.warnings != nullptr) print_summary(warnings_, tallies_);
        warnings_.flush();
        if (read_failed_) return Status::ReadFailed;
        return write_failed_ ? Status::WriteFailed : Status::Ok;
    }

private:
    // A turn's progress lines, then its warnings, each kind in whole lines; what the other kind
    // holds goes first, so that the order stays where the two meet, in one stream or on one
    // terminal.
    void print_lines(Slot& slot) {
        if (!slot.progress.empty()) {
            warnings_.flush();
            slot.progress.print(console_, headers_before_);
        }
        if (!slot.warnings.empty()) {
            console_.flush();
            slot.warnings.print(warnings_, options_.input_name, lines_before_, true);
        }
    }

    Source& input_;
    Sink& output_;
    Output console_;
    Silence silence_;
    Output warnings_;
    const Options& options_;
    std::size_t piece_bytes_;
    // The first slot is the stages' own, so that a small input sets up no more of them.
    Slot first_slot_;
    std::vector<std::unique_ptr<Slot>> more_slots_;
    // The bytes read after the last cut, which begin the next piece: where they are.
    std::size_t carried_slot_ = 0;
    std::size_t carried_at_ = 0;
    std::size_t carried_size_ = 0;
    std::int64_t headers_before_ = 0;
    std::int64_t lines_before_ = 0;
    Tallies tallies_;
    Wrote wrote_ = Wrote::Nothing;
    bool read_failed_ = false;
    bool write_failed_ = false;
};

// A worker's driver, reading the pieces of its chunk one after the other; without a pipeline,
// on the calling thread, it writes each piece and reads the next itself.
class ChunkWorker final : Source {
public:
    // With `set_up`, the driver's buffers are set up at their largest at once, as a helper
    // thread's are: what it holds then does not depend on the chunks it happens to get.
    explicit ChunkWorker(ChunkStages& stages, bool set_up = true)
        : stages_(stages), driver_(*this, stages.options(), kWorkerReadBytes) {
        if (set_up) driver_.set_up();
    }

    void decode(ChunkPipeline& pipeline, std::size_t& piece) { decode(&pipeline, piece); }
    void decode(ChunkPipeline* pipeline, std::size_t& piece) {
        pipeline_ = pipeline;
        piece_ = &piece;
        take();
        driver_.begin(piece == 0);
        const bool whole = driver_.read_lines();
        if (!whole && pipeline != nullptr) pipeline->end_after(piece);
        slot_->ending = Ending::Cut;
        if (!whole || slot_->end == PieceEnd::Last) {
            slot_->ending = whole && slot_->read_failed ? Ending::ReadFailed : Ending::Finish;
        }
        driver_.end(slot_->ending);
        slot_->headers = driver_.take_headers();
        slot_->lines = driver_.take_lines();
        slot_->wrote = driver_.take_wrote();
    }

private:
    // The bytes of the piece, and at its end those of the next piece of a chunk that goes on.
    std::ptrdiff_t read(char* into, std::size_t capacity) override {
        while (at_ == slot_->size) {
            if (slot_->end != PieceEnd::Continues || !next_piece()) return 0;
        }
        if (pipeline_ != nullptr ? pipeline_->abandoned(*piece_) : stages_.write_failed()) return 0;
        const std::size_t count = capacity < slot_->size - at_ ? capacity : slot_->size - at_;
        std::memcpy(into, slot_->input.get() + at_, count);
        at_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }

    bool next_piece() {
        // The warnings first: they are numbered from the piece's first line.
        driver_.hand_warnings(false);
        slot_->headers = driver_.take_headers();
        slot_->lines = driver_.take_lines();
        slot_->wrote = driver_.take_wrote();
        slot_->ending = Ending::Cut;
        if (pipeline_ != nullptr) {
            if (!pipeline_->next_piece(*piece_)) return false;
        } else if (stages_.write(slot_->index, true)) {
            stages_.read(++*piece_ % 2, never_stopped_);
        } else {
            return false;
        }
        take();
        return true;
    }

    void take() {
        slot_ = &stages_.slot(pipeline_ != nullptr ? pipeline_->slot_of(*piece_) : *piece_ % 2);
        slot_->pipeline = pipeline_;
        slot_->piece = *piece_;
        at_ = 0;
        driver_.direct(slot_->output, slot_->progress, slot_->warnings);
    }

    ChunkStages& stages_;
    const std::atomic<bool> never_stopped_{false};
    Driver driver_;
    ChunkPipeline* pipeline_ = nullptr;
    std::size_t* piece_ = nullptr; // the piece of the chunk being decoded
    Slot* slot_ = nullptr;
    std::size_t at_ = 0; // bytes of the piece read
};

bool Slot::write(const char*, std::size_t) {
    return pipeline != nullptr ? pipeline->hand_over(piece) : stages.write(index, false);
}

} // namespace

Status decode_in_chunks(Source& input, Sink& output, Sink& console, const Options& options,
                        unsigned workers) {
    ChunkStages stages(input, output, console, options);
    const std::atomic<bool> never_stopped{false};
    const PieceEnd first = stages.read(0, never_stopped);
    if (workers <= 1 || first == PieceEnd::Last) {
        // An input of one piece sets up only what it fills, so a small input costs little; a
        // longer one sets up its two slots at once, as the helpers do theirs.
        const bool set_up = first != PieceEnd::Last;
        if (set_up) stages.set_up_slots(2);
        ChunkWorker worker(stages, set_up);
        // Piece after piece, each chunk decoded, written, and the next piece read.
        for (std::size_t piece = 0; worker.decode(nullptr, piece), stages.write(piece % 2, true);) {
            stages.read(++piece % 2, never_stopped);
        }
        return stages.finish();
    }
    const std::size_t depth = workers + kSpareSlots;
    stages.set_up_slots(depth);
    ChunkPipeline::run(stages, depth, workers, first, options.crew);
    return stages.finish();
}

} // namespace brindle::detail
