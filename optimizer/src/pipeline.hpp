#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace brindle::detail {

// How the reader ended a piece of the input: before a line where a chunk may start afresh, in
// the middle of a chunk that goes on in the next piece, or with the input.
enum class PieceEnd : std::uint8_t { Cut, Continues, Last };

class Pipeline;

// A worker's hold on the chunk that it decodes: one piece, or a few in a row where the reader
// found no line to cut at.
class Chunk {
public:
    std::size_t piece() const { return piece_; }
    std::size_t slot() const;
    // The chunk goes on in the next piece: once it is read, this one is done and the chunk
    // moves on to it; false when the run stops first.
    bool next_piece();
    // The results in this piece's slot are full: the calling thread writes them now, and this
    // returns once it has; false when it never will.
    bool hand_over();
    // True once nothing of this piece will be written, so decoding it is of no use.
    bool abandoned() const;
    // The run ends within this piece: nothing after it is read, decoded or written.
    void end_run();

private:
    friend class Pipeline;
    Chunk(Pipeline& pipeline, std::size_t piece) : pipeline_(pipeline), piece_(piece) {}
    Pipeline& pipeline_;
    std::size_t piece_;
};

// The work of each step of the pipeline, on the thread that each comment names.
class Stages {
public:
    class Worker {
    public:
        virtual ~Worker() = default;
        // On a worker thread: decodes the chunk into the results of its pieces' slots.
        virtual void decode(Chunk& chunk) = 0;
    };
    virtual ~Stages() = default;
    // On the reader thread: reads the next piece into `slot`, giving up early once `stopped`.
    virtual PieceEnd read(std::size_t slot, const std::atomic<bool>& stopped) = 0;
    // On the calling thread, before the workers start: the state of one of them.
    virtual std::unique_ptr<Worker> make_worker() = 0;
    // On the calling thread: writes the results in `slot`, the piece's last ones when `whole`;
    // false ends the run.
    virtual bool write(std::size_t slot, bool whole) = 0;
};

// Runs the pipeline over a ring of `depth` slots (at least 2), with one reader thread and
// `workers` worker threads, while the calling thread writes; piece 0 is in slot 0 already and
// ended as `first` says. Returns once every thread has ended, rethrowing the first exception
// that any of them met.
void run_pipeline(Stages& stages, std::size_t depth, unsigned workers, PieceEnd first);

} // namespace brindle::detail
