// What the pipeline's steps are to brindle: the reader cuts the input at entry headers, a
// worker decodes a chunk with a driver of its own into its pieces' slots, and the calling
// thread writes each slot's output and prints its progress lines, numbered after the headers of
// the pieces before.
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
// A piece grows past its size only while no line to cut it at has come; where none comes, the
// chunk goes on in the next piece.
constexpr std::size_t kPieceSlack = 2 * kLineLimit;
// What a worker's line reader takes from a piece at a time.
constexpr std::size_t kWorkerReadBytes = std::size_t{1} << 15;

class ChunkStages;
using ChunkPipeline = Pipeline<ChunkStages>;

// One slot of the ring: a piece of the input, set by the reader, and what a worker decodes
// from it.
struct Slot final : Sink {
    Slot(std::size_t piece_bytes, const Options& options)
        : input(std::make_unique_for_overwrite<char[]>(piece_bytes + kPieceSlack)),
          progress(piece_bytes / 4 + Output::kSmallest),
          output(*this, options.line_end, 2 * piece_bytes, 2 * piece_bytes) {}

    // The output's sink, called on the worker: the output and the progress lines go to the
    // calling thread, which writes them from here before this returns.
    bool write(const char*, std::size_t) override { return pipeline->hand_over(piece); }

    std::unique_ptr<char[]> input;
    std::size_t size = 0;
    PieceEnd end = PieceEnd::Last;
    bool read_failed = false;
    ChunkPipeline* pipeline = nullptr;
    std::size_t piece = 0;
    ProgressLog progress;
    Output output;
    std::int64_t headers = 0;
    Ending ending = Ending::Cut;
};

class ChunkWorker;

class ChunkStages {
public:
    using Worker = ChunkWorker;

    ChunkStages(Source& input, Sink& output, Sink& console, const Options& options)
        : input_(input), output_(output), console_(console, "\n", kConsoleBytes), options_(options),
          piece_bytes_(options.chunk_bytes < 1 ? 1 : options.chunk_bytes) {
        slots_.push_back(std::make_unique<Slot>(piece_bytes_, options_));
    }

    Slot& slot(std::size_t index) { return *slots_[index]; }
    const Options& options() const { return options_; }

    // Once the input proves longer than one piece: every slot, at its full size.
    void set_up(std::size_t depth) {
        while (slots_.size() < depth) {
            slots_.push_back(std::make_unique<Slot>(piece_bytes_, options_));
        }
        for (const auto& slot : slots_) slot->output.set_up();
    }

    PieceEnd read(std::size_t index, const std::atomic<bool>& stopped) {
        Slot& slot = *slots_[index];
        // The bytes after the last cut of the piece before, still in its slot.
        std::size_t size = carried_.size();
        carried_.copy(slot.input.get(), size);
        slot.read_failed = false;
        for (;;) {
            const std::size_t cut = size < piece_bytes_ ? 0 : last_cut({slot.input.get(), size});
            if (cut != 0 || size == piece_bytes_ + kPieceSlack) {
                slot.size = cut == 0 ? size : cut;
                carried_ = {slot.input.get() + slot.size, size - slot.size};
                return slot.end = cut == 0 ? PieceEnd::Continues : PieceEnd::Cut;
            }
            // What is read once the run has stopped is never used.
            if (stopped) return PieceEnd::Last;
            const std::size_t want = (size < piece_bytes_ ? 0 : kPieceSlack) + piece_bytes_ - size;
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
        Slot& slot = *slots_[index];
        const std::string_view bytes = slot.output.buffered();
        if (!write_failed_ && !bytes.empty())
            write_failed_ = !output_.write(bytes.data(), bytes.size());
        slot.progress.print(console_, headers_before_);
        if (!whole) return !write_failed_;
        slot.output.drop_buffered();
        headers_before_ += slot.headers;
        read_failed_ = slot.ending == Ending::ReadFailed;
        return !write_failed_ && slot.ending == Ending::Cut;
    }

    Status finish() {
        console_.flush();
        if (read_failed_) return Status::ReadFailed;
        return write_failed_ ? Status::WriteFailed : Status::Ok;
    }

private:
    Source& input_;
    Sink& output_;
    Output console_;
    const Options& options_;
    std::size_t piece_bytes_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::string_view carried_;
    std::int64_t headers_before_ = 0;
    bool read_failed_ = false;
    bool write_failed_ = false;
};

// The bytes of a piece; at its end the next piece of a chunk that goes on, when a worker reads,
// and else the end of the input or the read error that the piece met.
struct PieceSource final : Source {
    PieceSource(Slot* slot, ChunkWorker* worker) : slot(slot), worker(worker) {}
    std::ptrdiff_t read(char* into, std::size_t capacity) override;
    Slot* slot;
    ChunkWorker* worker;
    std::size_t at = 0;
};

// A worker's driver, reading the pieces of its chunk one after the other.
class ChunkWorker {
public:
    explicit ChunkWorker(ChunkStages& stages)
        : stages_(stages), driver_(source_, stages.options(), kWorkerReadBytes) {
        driver_.set_up();
    }

    void decode(ChunkPipeline& pipeline, std::size_t& piece) {
        pipeline_ = &pipeline;
        piece_ = &piece;
        take();
        driver_.begin(piece == 0);
        const bool whole = driver_.read_lines();
        if (!whole) pipeline.end_after(piece);
        Slot& slot = *source_.slot;
        slot.ending = Ending::Cut;
        if (!whole || slot.end == PieceEnd::Last) {
            slot.ending = whole && slot.read_failed ? Ending::ReadFailed : Ending::Finish;
        }
        driver_.end(slot.ending);
        slot.headers = driver_.take_headers();
    }

    // At the end of a piece that the chunk goes on from: false when the run stops first.
    bool next_piece() {
        source_.slot->headers = driver_.take_headers();
        source_.slot->ending = Ending::Cut;
        if (!pipeline_->next_piece(*piece_)) return false;
        take();
        return true;
    }
    bool abandoned() { return pipeline_->abandoned(*piece_); }

private:
    void take() {
        Slot& slot = stages_.slot(pipeline_->slot_of(*piece_));
        slot.pipeline = pipeline_;
        slot.piece = *piece_;
        source_.slot = &slot;
        source_.at = 0;
        driver_.direct(slot.output, slot.progress, slot);
    }

    ChunkStages& stages_;
    PieceSource source_{nullptr, this};
    Driver driver_;
    ChunkPipeline* pipeline_ = nullptr;
    std::size_t* piece_ = nullptr; // the piece of the chunk being decoded
};

std::ptrdiff_t PieceSource::read(char* into, std::size_t capacity) {
    while (at == slot->size) {
        if (worker == nullptr) return slot->read_failed ? -1 : 0;
        if (slot->end != PieceEnd::Continues || !worker->next_piece()) return 0;
    }
    if (worker != nullptr && worker->abandoned()) return 0;
    const std::size_t count = capacity < slot->size - at ? capacity : slot->size - at;
    std::memcpy(into, slot->input.get() + at, count);
    at += count;
    return static_cast<std::ptrdiff_t>(count);
}

} // namespace

Status decode_in_chunks(Source& input, Sink& output, Sink& console, const Options& options,
                        unsigned workers) {
    ChunkStages stages(input, output, console, options);
    const std::atomic<bool> never_stopped{false};
    const PieceEnd first = stages.read(0, never_stopped);
    if (first == PieceEnd::Last) {
        PieceSource piece(&stages.slot(0), nullptr);
        return decode_alone(piece, output, console, options);
    }
    const std::size_t depth = workers + kSpareSlots;
    stages.set_up(depth);
    ChunkPipeline::run(stages, depth, workers, first);
    return stages.finish();
}

} // namespace brindle::detail
