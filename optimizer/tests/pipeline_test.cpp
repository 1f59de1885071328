// The ordered pipeline on its own, with stages that pass numbered bytes through it. Workers that
// wait at random finish out of order; pieces of sizes that land on every boundary of a result
// buffer, chunks of one piece and of several, and every way of stopping must still give the
// bytes in order and complete, on 1 to 8 workers, round after round.
#include "pipeline.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brindle::detail {
namespace {

// The byte at offset `at` of the input.
char byte_at(std::size_t at) {
    return static_cast<char>((at * 131 + 7) % 251);
}

// Ends the test program when a round takes too long: a hang must fail, not wait for good.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!over_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "a round of the pipeline hung: %s\n", round_.c_str());
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        over_.notify_all();
        thread_.join();
    }
    void round(std::string what) {
        const std::lock_guard lock(mutex_);
        round_ = std::move(what);
    }

private:
    std::mutex mutex_;
    std::condition_variable over_;
    bool done_ = false;
    std::string round_;
    std::thread thread_;
};

struct Plan {
    struct Piece {
        std::size_t size;
        PieceEnd end;
    };
    std::vector<Piece> pieces;
    std::size_t fail_write_at = SIZE_MAX; // the piece whose write fails
    bool fail_partly = false;             // the first handed-over part of it, not its end
    std::size_t end_run_at = SIZE_MAX;    // the piece where a worker ends the run
    std::size_t throw_at = SIZE_MAX;      // the piece where `thrower` throws
    enum class Thrower { Reader, Worker, Writer } thrower = Thrower::Reader;
};

// A result buffer holds this many bytes; pieces are cut to sizes around it.
constexpr std::size_t kResultBytes = 16;

class FakeStages {
public:
    FakeStages(const Plan& plan, std::size_t depth, unsigned seed)
        : plan_(plan), slots_(depth), seed_(seed) {
        read(0, never_);
    }

    PieceEnd first() const { return plan_.pieces[0].end; }

    PieceEnd read(std::size_t index, const std::atomic<bool>&) {
        const std::size_t piece = read_++;
        if (plan_.thrower == Plan::Thrower::Reader && piece == plan_.throw_at) {
            throw std::runtime_error("reader");
        }
        Slot& slot = slots_[index];
        slot.piece = piece;
        slot.offset = offset_;
        slot.size = plan_.pieces[piece].size;
        slot.end = plan_.pieces[piece].end;
        offset_ += slot.size;
        return slot.end;
    }

    class Worker {
    public:
        explicit Worker(FakeStages& stages)
            : stages_(stages), rng_(stages.seed_ + ++stages.workers_) {}
        void decode(Pipeline<FakeStages>& pipeline, std::size_t& piece) {
            const std::size_t first = piece;
            for (;;) {
                Slot& slot = stages_.slots_[pipeline.slot_of(piece)];
                EXPECT_EQ(slot.piece, piece);
                slot.chunk = first;
                pause();
                if (stages_.plan_.thrower == Plan::Thrower::Worker &&
                    piece == stages_.plan_.throw_at) {
                    throw std::runtime_error("worker");
                }
                for (std::size_t i = 0; i < slot.size; ++i) {
                    if (slot.used == kResultBytes) {
                        pause();
                        if (!pipeline.hand_over(piece)) return;
                        EXPECT_EQ(slot.used, 0U);
                    }
                    slot.bytes[slot.used++] = byte_at(slot.offset + i);
                }
                if (piece == stages_.plan_.end_run_at) pipeline.end_after(piece);
                if (slot.end != PieceEnd::Continues || !pipeline.next_piece(piece)) return;
            }
        }

    private:
        // Now and then a while, so that the workers finish in another order than they began.
        void pause() {
            const unsigned roll = std::uniform_int_distribution<unsigned>(0, 39)(rng_);
            if (roll < 8) std::this_thread::yield();
            if (roll == 39) std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        FakeStages& stages_;
        std::mt19937 rng_;
    };

    bool write(std::size_t index, bool whole) {
        Slot& slot = slots_[index];
        EXPECT_EQ(slot.piece, written_);
        if (plan_.thrower == Plan::Thrower::Writer && slot.piece == plan_.throw_at) {
            throw std::runtime_error("writer");
        }
        if (slot.piece == plan_.fail_write_at && (whole || plan_.fail_partly)) {
            slot.used = 0;
            return false;
        }
        // Every piece of a chunk is decoded by the worker that began it.
        if (slot.piece > 0 && plan_.pieces[slot.piece - 1].end == PieceEnd::Continues) {
            EXPECT_EQ(slot.chunk, chunk_);
        } else {
            chunk_ = slot.piece;
            EXPECT_EQ(slot.chunk, slot.piece);
        }
        out.append(slot.bytes.data(), slot.used);
        slot.used = 0;
        if (!whole) return true;
        ++written_;
        return slot.end != PieceEnd::Last;
    }

    std::string out;
    std::size_t pieces_read() const { return read_; }
    std::size_t written() const { return written_; }

private:
    struct Slot {
        std::size_t piece = 0;
        std::size_t offset = 0;
        std::size_t size = 0;
        PieceEnd end = PieceEnd::Last;
        std::size_t chunk = 0; // the first piece of the chunk that the piece is part of
        std::array<char, kResultBytes> bytes{};
        std::size_t used = 0;
    };
    const Plan& plan_;
    std::vector<Slot> slots_;
    unsigned seed_;
    const std::atomic<bool> never_{false};
    std::size_t read_ = 0;
    std::size_t offset_ = 0;
    std::atomic<unsigned> workers_{0}; // workers are made on their own threads
    std::size_t written_ = 0;
    std::size_t chunk_ = 0;
};

std::string bytes_of_pieces(const Plan& plan, std::size_t count) {
    std::string all;
    for (std::size_t piece = 0, at = 0; piece < count; ++piece) {
        for (std::size_t i = 0; i < plan.pieces[piece].size; ++i) all += byte_at(at++);
    }
    return all;
}

Plan random_plan(std::mt19937& rng) {
    // Sizes on each side of one and two result buffers, and none at all.
    constexpr std::size_t kSizes[] = {0,
                                      1,
                                      kResultBytes - 1,
                                      kResultBytes,
                                      kResultBytes + 1,
                                      2 * kResultBytes - 1,
                                      2 * kResultBytes,
                                      2 * kResultBytes + 1,
                                      5 * kResultBytes + 3};
    Plan plan;
    const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 30)(rng);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t size = kSizes[std::uniform_int_distribution<std::size_t>(0, 8)(rng)];
        const PieceEnd end =
            rng() % 3 == 0 ? PieceEnd::Continues : PieceEnd::Cut; // runs of chunks of several
        plan.pieces.push_back({size, k + 1 == count ? PieceEnd::Last : end});
    }
    return plan;
}

// Odd rounds run on one crew lent to all of them, so that its threads serve run after run,
// runs that stopped early included; even rounds start their own threads.
n64tools::ThreadCrew* lent(n64tools::ThreadCrew& crew, int round) {
    return round % 2 == 1 ? &crew : nullptr;
}

// A lent crew never holds more threads than the largest run needs: the reader and 8 workers.
constexpr std::size_t kLargestRun = 1 + 8;

TEST(Pipeline, ResultsComeOutInOrderAndComplete) {
    Watchdog watchdog(std::chrono::seconds(120));
    n64tools::ThreadCrew crew;
    std::mt19937 rng(20261225);
    for (const unsigned workers : {1U, 2U, 4U, 8U}) {
        for (int round = 0; round < 80; ++round) {
            const Plan plan = random_plan(rng);
            const std::size_t depth = 2 + rng() % (workers + 2);
            const std::string what = "workers " + std::to_string(workers) + ", round " +
                                     std::to_string(round) + ", depth " + std::to_string(depth);
            SCOPED_TRACE(what);
            watchdog.round(what);
            FakeStages stages(plan, depth, static_cast<unsigned>(rng()));
            Pipeline<FakeStages>::run(stages, depth, workers, stages.first(), lent(crew, round));
            ASSERT_EQ(stages.written(), plan.pieces.size());
            ASSERT_EQ(stages.out, bytes_of_pieces(plan, plan.pieces.size()));
        }
    }
    EXPECT_LE(crew.size(), kLargestRun);
}

TEST(Pipeline, ARunEndsWhereAWorkerEndsIt) {
    Watchdog watchdog(std::chrono::seconds(120));
    n64tools::ThreadCrew crew;
    std::mt19937 rng(20261226);
    for (const unsigned workers : {1U, 2U, 4U, 8U}) {
        for (int round = 0; round < 50; ++round) {
            Plan plan = random_plan(rng);
            plan.end_run_at = rng() % plan.pieces.size();
            // The piece that ends the run is the last of its chunk.
            plan.pieces[plan.end_run_at].end =
                plan.end_run_at + 1 == plan.pieces.size() ? PieceEnd::Last : PieceEnd::Cut;
            const std::size_t depth = 2 + rng() % (workers + 2);
            const std::string what = "workers " + std::to_string(workers) + ", round " +
                                     std::to_string(round) + ", end at " +
                                     std::to_string(plan.end_run_at);
            SCOPED_TRACE(what);
            watchdog.round(what);
            FakeStages stages(plan, depth, static_cast<unsigned>(rng()));
            Pipeline<FakeStages>::run(stages, depth, workers, stages.first(), lent(crew, round));
            ASSERT_EQ(stages.out, bytes_of_pieces(plan, plan.end_run_at + 1));
        }
    }
    EXPECT_LE(crew.size(), kLargestRun);
}

TEST(Pipeline, AfterAFailedWriteNothingMoreIsWrittenOrRead) {
    Watchdog watchdog(std::chrono::seconds(120));
    n64tools::ThreadCrew crew;
    std::mt19937 rng(20261227);
    for (const unsigned workers : {1U, 2U, 4U, 8U}) {
        for (int round = 0; round < 50; ++round) {
            Plan plan = random_plan(rng);
            plan.fail_write_at = rng() % plan.pieces.size();
            plan.fail_partly = rng() % 2 == 0;
            const std::size_t depth = 2 + rng() % (workers + 2);
            const std::string what = "workers " + std::to_string(workers) + ", round " +
                                     std::to_string(round) + ", failing at " +
                                     std::to_string(plan.fail_write_at);
            SCOPED_TRACE(what);
            watchdog.round(what);
            FakeStages stages(plan, depth, static_cast<unsigned>(rng()));
            Pipeline<FakeStages>::run(stages, depth, workers, stages.first(), lent(crew, round));
            const std::string before = bytes_of_pieces(plan, plan.fail_write_at);
            ASSERT_EQ(stages.out.substr(0, before.size()), before);
            ASSERT_LE(stages.out.size(), bytes_of_pieces(plan, plan.fail_write_at + 1).size());
            // The ring's slots are full by then, and not one more is read.
            ASSERT_LE(stages.pieces_read(), plan.fail_write_at + depth);
        }
    }
    EXPECT_LE(crew.size(), kLargestRun);
}

TEST(Pipeline, AnExceptionOnAnyThreadReachesTheCaller) {
    Watchdog watchdog(std::chrono::seconds(120));
    n64tools::ThreadCrew crew;
    std::mt19937 rng(20261228);
    constexpr struct {
        Plan::Thrower thrower;
        const char* what;
    } kThrowers[] = {{Plan::Thrower::Reader, "reader"},
                     {Plan::Thrower::Worker, "worker"},
                     {Plan::Thrower::Writer, "writer"}};
    for (const unsigned workers : {1U, 2U, 4U, 8U}) {
        for (const auto& t : kThrowers) {
            for (int round = 0; round < 15; ++round) {
                Plan plan = random_plan(rng);
                plan.pieces.back().end = PieceEnd::Cut;
                plan.pieces.push_back({1, PieceEnd::Last});
                plan.thrower = t.thrower;
                // The reader reads piece 0 before the threads start; it throws at a later one.
                plan.throw_at = 1 + rng() % (plan.pieces.size() - 1);
                const std::size_t depth = 2 + rng() % (workers + 2);
                const std::string what = std::string(t.what) + ", workers " +
                                         std::to_string(workers) + ", round " +
                                         std::to_string(round);
                SCOPED_TRACE(what);
                watchdog.round(what);
                FakeStages stages(plan, depth, static_cast<unsigned>(rng()));
                try {
                    Pipeline<FakeStages>::run(stages, depth, workers, stages.first(),
                                              lent(crew, round));
                    ADD_FAILURE() << "no exception";
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ(error.what(), t.what);
                }
            }
        }
    }
    EXPECT_LE(crew.size(), kLargestRun);
}

} // namespace
} // namespace brindle::detail
