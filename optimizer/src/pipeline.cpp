// The road of a piece of the input, from the reader to the output. The reader thread reads
// piece after piece into the slots of a ring; a worker claims the next piece that starts a
// chunk and decodes the chunk into the results of its slots; the calling thread writes the
// results piece after piece, in their order, and is the only thread that touches the output.
// A slot is read again only once its piece is written, so the ring's depth bounds the memory.
// All the state below is guarded by one mutex; each kind of thread waits on a condition
// variable of its own, and the stop wakes them all.
#include "pipeline.hpp"

#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brindle::detail {

class Pipeline {
public:
    Pipeline(Stages& stages, std::size_t depth) : stages_(stages), slots_(depth) {
        slots_[0].state = State::Read;
    }

    std::size_t slot_of(std::size_t piece) const { return piece % slots_.size(); }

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

    void work(Stages::Worker& worker) {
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
            Chunk chunk(*this, piece);
            worker.decode(chunk);
            finish(chunk.piece_);
        }
    }

    void write_pieces() {
        for (std::size_t piece = 0;;) {
            bool whole = false;
            {
                std::unique_lock lock(mutex_);
                Slot& slot = at(piece);
                finished_.wait(lock, [&] {
                    return piece >= end_ || slot.state == State::Done ||
                           slot.state == State::HandedOver;
                });
                if (piece >= end_) return;
                whole = slot.state == State::Done;
                if (!whole) slot.state = State::Writing;
            }
            bool go_on = false;
            try {
                go_on = stages_.write(slot_of(piece), whole);
            } catch (...) {
                // A worker that handed its results over gets them back unwritten.
                const std::lock_guard lock(mutex_);
                if (!whole) at(piece).state = State::HandedOver;
                stop(written_);
                throw;
            }
            const std::lock_guard lock(mutex_);
            if (whole) {
                at(piece).state = State::Free;
                written_ = ++piece;
                freed_.notify_one();
            } else {
                at(piece).state = State::Decoding;
                taken_.notify_all();
            }
            if (!go_on) {
                stop(written_);
                return;
            }
        }
    }

    // The chunk keeps its piece until the next one is read, so that on a stop it still has
    // one to decode into.
    bool next_piece(Chunk& chunk) {
        std::unique_lock lock(mutex_);
        const std::size_t next = chunk.piece_ + 1;
        arrived_.wait(lock, [&] { return stopped_ || next < read_; });
        if (next >= read_ || next >= end_) return false;
        at(chunk.piece_).state = State::Done;
        at(next).state = State::Decoding;
        chunk.piece_ = next;
        finished_.notify_one();
        return true;
    }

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

    bool abandoned(std::size_t piece) {
        const std::lock_guard lock(mutex_);
        return piece >= end_;
    }

    void end_after(std::size_t piece) {
        const std::lock_guard lock(mutex_);
        stop(piece + 1);
    }

    // Stops the run on every thread: nothing more is read, decoded or written.
    void halt(const std::exception_ptr& error = nullptr) {
        const std::lock_guard lock(mutex_);
        if (error != nullptr && error_ == nullptr) error_ = error;
        stop(written_);
    }

    void rethrow() const {
        if (error_ != nullptr) std::rethrow_exception(error_);
    }

private:
    enum class State : std::uint8_t { Free, Read, Decoding, HandedOver, Writing, Done };
    struct Slot {
        State state = State::Free;
        bool starts_chunk = true;
    };

    Slot& at(std::size_t piece) { return slots_[slot_of(piece)]; }

    void finish(std::size_t piece) {
        const std::lock_guard lock(mutex_);
        at(piece).state = State::Done;
        finished_.notify_one();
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

std::size_t Chunk::slot() const {
    return pipeline_.slot_of(piece_);
}
bool Chunk::next_piece() {
    return pipeline_.next_piece(*this);
}
bool Chunk::hand_over() {
    return pipeline_.hand_over(piece_);
}
bool Chunk::abandoned() const {
    return pipeline_.abandoned(piece_);
}
void Chunk::end_run() {
    pipeline_.end_after(piece_);
}

void run_pipeline(Stages& stages, std::size_t depth, unsigned workers, PieceEnd first) {
    Pipeline pipeline(stages, depth < 2 ? 2 : depth);
    if (first == PieceEnd::Last) pipeline.end_after(0);
    std::vector<std::unique_ptr<Stages::Worker>> decoders;
    for (unsigned k = 0; k < workers; ++k) decoders.push_back(stages.make_worker());

    // Every thread's exception stops the run, and the first is kept for the calling thread.
    const auto guarded = [&pipeline](auto&& body) {
        try {
            body();
        } catch (...) {
            pipeline.halt(std::current_exception());
        }
    };
    std::vector<std::thread> threads;
    // Joined on every way out, once the run is stopped, so that no thread outlives it.
    struct Joiner {
        Pipeline& pipeline;
        std::vector<std::thread>& threads;
        ~Joiner() {
            pipeline.halt();
            for (std::thread& thread : threads) thread.join();
        }
    };
    {
        const Joiner joiner{pipeline, threads};
        threads.reserve(workers + 1);
        try {
            threads.emplace_back([&] { guarded([&] { pipeline.read_pieces(first); }); });
            for (const auto& decoder : decoders) {
                threads.emplace_back(
                    [&, worker = decoder.get()] { guarded([&] { pipeline.work(*worker); }); });
            }
        } catch (const std::system_error&) {
            // Fewer workers do the same work; with none, nothing can.
            if (threads.size() < 2) throw;
        }
        guarded([&] { pipeline.write_pieces(); });
    }
    pipeline.rethrow();
}

} // namespace brindle::detail
