#include "n64tools/ordered_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace n64tools {
namespace {

struct PoolRun {
    std::size_t count;
    unsigned threads;
    std::size_t in_flight;
};

// Runs jobs that take random short times, each writing its number into its slot, and checks
// that every job is delivered once, in order, from its own slot, by the calling thread, with
// never more than `in_flight` begun and not delivered, nor more than `threads` at work.
void check_order(const PoolRun& run, std::uint32_t seed) {
    SCOPED_TRACE(std::to_string(run.count) + " jobs, " + std::to_string(run.threads) +
                 " threads, " + std::to_string(run.in_flight) + " in flight, seed " +
                 std::to_string(seed));
    const std::size_t slots = run.in_flight == 0 ? 1 : run.in_flight;
    std::vector<std::size_t> slot(slots, SIZE_MAX);
    std::vector<unsigned> delays(run.count);
    std::mt19937 random(seed);
    for (unsigned& delay : delays) delay = random() % 4 == 0 ? random() % 300 : 0;
    std::atomic<std::size_t> begun{0};
    std::atomic<std::size_t> working{0};
    std::atomic<std::size_t> most_working{0};
    std::atomic<std::size_t> delivered{0};
    std::atomic<bool> worker_in_range{true};
    std::atomic<bool> window_kept{true};
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> order;
    bool on_caller = true;

    run_in_order(
        run.count, run.threads, run.in_flight,
        [&](unsigned worker, std::size_t job) {
            if (worker >= std::max(1u, run.threads)) worker_in_range = false;
            if (++begun > delivered + slots) window_kept = false;
            const std::size_t now = ++working;
            for (std::size_t seen = most_working; now > seen;) {
                if (most_working.compare_exchange_weak(seen, now)) break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delays[job]));
            slot[job % slots] = job;
            --working;
        },
        [&](std::size_t job) {
            if (std::this_thread::get_id() != caller) on_caller = false;
            EXPECT_EQ(slot[job % slots], job);
            slot[job % slots] = SIZE_MAX;
            order.push_back(job);
            ++delivered;
        });

    std::vector<std::size_t> want(run.count);
    for (std::size_t i = 0; i < run.count; ++i) want[i] = i;
    EXPECT_EQ(order, want);
    EXPECT_TRUE(on_caller);
    EXPECT_TRUE(worker_in_range);
    EXPECT_TRUE(window_kept);
    EXPECT_LE(most_working.load(), std::max<std::size_t>(1, run.threads));
}

// Each count that meets a boundary of the window or of the threads, each in many rounds of
// other job times.
TEST(OrderedPool, DeliversEveryJobInOrderAtEveryBoundary) {
    for (const unsigned threads : {1u, 2u, 4u, 8u}) {
        const std::set<std::size_t> windows{1, threads, 4 * std::size_t{threads}};
        for (const std::size_t in_flight : windows) {
            const std::set<std::size_t> counts{
                0, 1, 2, threads, in_flight - 1, in_flight, in_flight + 1, 3 * in_flight + 1};
            for (const std::size_t count : counts) {
                for (std::uint32_t round = 0; round < 12; ++round) {
                    check_order({count, threads, in_flight}, round);
                }
            }
        }
    }
}

TEST(OrderedPool, RunsOnTheCallingThreadForOneThreadOrOneJob) {
    for (const PoolRun run : {PoolRun{5, 1, 4}, PoolRun{1, 8, 32}, PoolRun{3, 0, 4}}) {
        const std::thread::id caller = std::this_thread::get_id();
        bool elsewhere = false;
        std::vector<std::size_t> order;
        run_in_order(
            run.count, run.threads, run.in_flight,
            [&](unsigned, std::size_t job) {
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
                order.push_back(2 * job);
            },
            [&](std::size_t job) { order.push_back(2 * job + 1); });
        EXPECT_FALSE(elsewhere);
        std::vector<std::size_t> want;
        for (std::size_t i = 0; i < 2 * run.count; ++i) want.push_back(i);
        EXPECT_EQ(order, want);
    }
}

// A job or a delivery that throws stops the run at once: nothing from that job or after it is
// delivered, every thread ends, and the caller gets that exception.
TEST(OrderedPool, CarriesAnExceptionOfAJobOrOfADeliveryToTheCaller) {
    for (const unsigned threads : {1u, 2u, 4u, 8u}) {
        for (const std::size_t failing : {std::size_t{0}, std::size_t{5}, std::size_t{39}}) {
            for (const bool in_delivery : {false, true}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, job " + std::to_string(failing) +
                             (in_delivery ? " delivery" : " work"));
                std::size_t delivered = 0;
                std::atomic<std::size_t> begun_after{0};
                try {
                    run_in_order(
                        40, threads, 2 * std::size_t{threads},
                        [&](unsigned, std::size_t job) {
                            if (!in_delivery && job == failing) throw std::runtime_error("work");
                            if (job > failing + 8 * std::size_t{threads}) ++begun_after;
                        },
                        [&](std::size_t job) {
                            if (in_delivery && job == failing) throw std::runtime_error("delivery");
                            ++delivered;
                        });
                    ADD_FAILURE() << "no exception";
                } catch (const std::runtime_error& error) {
                    EXPECT_EQ(std::string(error.what()), in_delivery ? "delivery" : "work");
                }
                if (in_delivery) {
                    EXPECT_EQ(delivered, failing);
                } else {
                    EXPECT_LE(delivered, failing);
                }
                // The window holds the workers back: none runs far past a delivery that failed.
                EXPECT_EQ(begun_after.load(), 0u);
            }
        }
    }
}

} // namespace
} // namespace n64tools
