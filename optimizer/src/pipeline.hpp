#pragma once
// The road of a piece of the input, from the reader to the output. The reader thread reads
// piece after piece into the slots of a ring; a worker claims the next piece that starts a
// chunk and decodes the chunk into the results of its slots; the calling thread writes the
// results piece after piece, in their order, and is the only thread that touches the output.
// A slot is read again only once its piece is written, so the ring's depth bounds the memory.
// All the state is guarded by one mutex; each kind of thread waits on a condition variable of
// its own, and the stop wakes them all.

#include "n64tools/thread_crew.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace brindle::detail {

// How the reader ended a piece of the input: before a line where a chunk may start afresh, in
// the middle of a chunk that goes on in the next piece, or with the input.
enum class PieceEnd : std::uint8_t { Cut, Continues, Last };

// `Stages` does the work of each step:
// - on the reader thread, `PieceEnd read(slot, stopped)` reads the next piece into a slot,
//   giving up early once `stopped`;
// - on each worker thread, a `Stages::Worker` made from the stages decodes, with
//   `decode(pipeline, piece)`, the chunk that starts at `piece` into the slots of its pieces,
//   moving `piece` on with next_piece() while the chunk goes on;
// - on the calling thread, `bool write(slot, whole)` writes the results in a slot, the piece's
//   last ones when `whole`; false ends the run.
template <class Stages>
class Pipeline {
public:
    // Runs over a ring of `depth` slots, with one reader and `workers` worker threads, while
    // the calling thread writes; piece 0 is in slot 0 already and ended as `first` says. The
    // threads are the run's own, or those of a crew that the caller lends. Returns once every
    // thread has ended its part, rethrowing the first exception any of them met.
    static void run(Stages& stages, std::size_t depth, unsigned workers, PieceEnd first,
                    n64tools::ThreadCrew* crew = nullptr) {
        Pipeline pipeline(stages, depth < 2 ? 2 : depth);
        if (first == PieceEnd::Last) pipeline.end_after(0);
        // Every thread's exception stops the run, and the first is kept for the calling thread.
        const auto guarded = [&pipeline](auto&& body) {
            try {
                body();
            } catch (...) {
                pipeline.halt(std::current_exception());
            }
        };
        {
            std::vector<std::jthread> threads;
            const auto start = [&](auto job) {
                if (crew != nullptr) {
                    crew->start(std::move(job));
                } else {
                    threads.emplace_back(std::move(job));
                }
            };
            // Halts first on every way out of this scope, then the threads are joined, or the
            // crew's jobs waited for (they throw nothing): no thread's part outlives the run,
            // and none waits for one that has ended.
            const struct Halt {
                Pipeline& pipeline;
                n64tools::ThreadCrew* crew;
                ~Halt() {
                    pipeline.halt(nullptr, true);
                    if (crew != nullptr) crew->wait();
                }
            } halt{pipeline, crew};
            start([&] { guarded([&] { pipeline.read_pieces(first); }); });
            for (unsigned k = 0; k < workers; ++k) {
                start([&] {
                    guarded([&] {
                        typename Stages::Worker worker(stages);
                        pipeline.work(worker);
                    });
                });
            }
            guarded([&] { pipeline.write_pieces(); });
        }
        if (pipeline.error_ != nullptr) std::rethrow_exception(pipeline.error_);
    }

    std::size_t slot_of(std::size_t piece) const { return piece % slots_.size(); }

    // The chunk goes on in the next piece: once that is read, `piece` is done and moves on to
    // it; false when the run stops first, and the chunk keeps its piece to decode into.
    bool next_piece(std::size_t& piece) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return stopped_ || piece + 1 < read_; });
        if (piece + 1 >= read_ || piece + 1 >= end_) return false;
        at(piece).state = State::Done;
        at(++piece).state = State::Decoding;
        finished_.notify_one();
        return true;
    }

    // The results in the piece's slot are full: the calling thread writes them now, and this
    // returns once it has; false when it never will.
    bool hand_over(std::size_t piece) {
        std::unique_lock lock(mutex_);
        Slot& slot = at(piece);
        slot.state = State::HandedOver;
        finished_.notify_one();
        // Once the calling thread has begun writing, it finishes, stop or not: the results are
        // the worker's buffers.
        taken_.wait(lock, [&] {
            return slot.state == State::Decoding ||
                   (piece >= end_ && slot.state == State::HandedOver);
        });
        const bool written = slot.state == State::Decoding;
        slot.state = State::Decoding;
        return written;
    }

    // True once nothing of the piece will be written, so decoding it is of no use.
    bool abandoned(std::size_t piece) {
        const std::lock_guard lock(mutex_);
        return piece >= end_;
    }

    // The run ends within the piece: nothing after it is read, decoded or written.
    void end_after(std::size_t piece) {
        const std::lock_guard lock(mutex_);
        stop(piece + 1);
    }

private:
    Pipeline(Stages& stages, std::size_t depth) : stages_(stages), slots_(depth) {
        slots_[0].state = State::Read;
    }

    void read_pieces(PieceEnd previous) {
        for (std::size_t piece = 1; previous != PieceEnd::Last; ++piece) {
            {
                std::unique_lock lock(mutex_);
                freed_.wait(lock, [&] { return stopped_ || piece < written_ + slots_.size(); });
                if (stopped_) return;
            }
            const PieceEnd end = stages_.read(slot_of(piece), stopped_);
            const std::lock_guard lock(mutex_);
            if (stopped_) return;
            Slot& slot = at(piece);
            slot.state = State::Read;
            slot.starts_chunk = previous != PieceEnd::Continues;
            read_ = piece + 1;
            // A piece that goes on with an earlier chunk is its owner's, never claimed.
            if (cursor_ == piece && !slot.starts_chunk) ++cursor_;
            if (end == PieceEnd::Last) stop(read_);
            previous = end;
            arrived_.notify_all();
        }
    }

    template <class Worker>
    void work(Worker& worker) {
        for (;;) {
            std::size_t piece = 0;
            {
                std::unique_lock lock(mutex_);
                arrived_.wait(lock, [&] { return stopped_ || cursor_ < read_; });
                if (cursor_ >= read_ || cursor_ >= end_) return;
                piece = cursor_++;
                while (cursor_ < read_ && !at(cursor_).starts_chunk) ++cursor_;
                at(piece).state = State::Decoding;
            }
            worker.decode(*this, piece);
            const std::lock_guard lock(mutex_);
            at(piece).state = State::Done;
            finished_.notify_one();
        }
    }

    void write_pieces() {
        for (std::size_t piece = 0;;) {
            Slot& slot = at(piece);
            bool whole = false;
            {
                std::unique_lock lock(mutex_);
                finished_.wait(lock, [&] {
                    return piece >= end_ || slot.state == State::Done ||
                           slot.state == State::HandedOver;
                });
                if (piece >= end_) return;
                whole = slot.state == State::Done;
                if (!whole) slot.state = State::Writing;
            }
            const bool go_on = stages_.write(slot_of(piece), whole);
            const std::lock_guard lock(mutex_);
            if (whole) {
                slot.state = State::Free;
                written_ = ++piece;
                freed_.notify_one();
            } else {
                slot.state = State::Decoding;
                taken_.notify_all();
            }
            if (!go_on) return stop(written_);
        }
    }

    // Stops the run on every thread: nothing more is read, decoded or written. Once the
    // calling thread is `done` writing, results that it took but did not write go back to their
    // worker.
    void halt(const std::exception_ptr& error, bool done = false) {
        const std::lock_guard lock(mutex_);
        if (error_ == nullptr) error_ = error;
        for (Slot& slot : slots_) {
            if (done && slot.state == State::Writing) slot.state = State::HandedOver;
        }
        stop(written_);
    }

    // With the lock held: no piece from `end` on is written, and nothing more is read.
    void stop(std::size_t end) {
        if (end < end_) end_ = end;
        stopped_ = true;
        freed_.notify_all();
        arrived_.notify_all();
        finished_.notify_all();
        taken_.notify_all();
    }

    enum class State : std::uint8_t { Free, Read, Decoding, HandedOver, Writing, Done };
    struct Slot {
        State state = State::Free;
        bool starts_chunk = true;
    };
    Slot& at(std::size_t piece) { return slots_[slot_of(piece)]; }

    Stages& stages_;
    std::mutex mutex_;
    std::condition_variable freed_;    // the reader's: a slot is free
    std::condition_variable arrived_;  // the workers': a piece is read
    std::condition_variable finished_; // the calling thread's: results are ready
    std::condition_variable taken_;    // the workers': handed-over results are written
    std::vector<Slot> slots_;
    std::size_t read_ = 1;    // pieces read
    std::size_t cursor_ = 0;  // the next piece to claim once it is read; it starts a chunk
    std::size_t written_ = 0; // pieces written
    std::size_t end_ = std::numeric_limits<std::size_t>::max(); // pieces the run may write
    // Also read without the lock, by a reader between two reads of the input.
    std::atomic<bool> stopped_{false};
    std::exception_ptr error_;
};

} // namespace brindle::detail
