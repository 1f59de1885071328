#include "n64tools/thread_crew.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace n64tools {
namespace {

// A count of jobs that each wait until all have come (std::latch waits for good under wine).
class Meeting {
public:
    explicit Meeting(int expected) : missing_(expected) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--missing_ == 0) all_.notify_all();
        all_.wait(lock, [this] { return missing_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable all_;
    int missing_;
};

// Jobs that each wait for all the others, which only threads of their own can finish.
void start_meeting(ThreadCrew& crew, Meeting& meeting, std::atomic<int>& met) {
    crew.start([&] {
        meeting.arrive_and_wait();
        ++met;
    });
}

TEST(ThreadCrew, GivesEveryJobAThreadAtOnceAndKeepsThemForTheNextRuns) {
    ThreadCrew crew;
    EXPECT_EQ(crew.wait(), nullptr);
    // Runs of every size up to six, larger and smaller by turns: each job meets the others of
    // its run, and the crew grows to the largest run only.
    constexpr std::ptrdiff_t kSizes[] = {1, 4, 2, 6, 3, 6, 1, 5};
    for (int round = 0; round < 20; ++round) {
        for (const std::ptrdiff_t size : kSizes) {
            Meeting meeting(static_cast<int>(size));
            std::atomic<int> met{0};
            for (std::ptrdiff_t k = 0; k < size; ++k) start_meeting(crew, meeting, met);
            EXPECT_EQ(crew.wait(), nullptr);
            ASSERT_EQ(met.load(), size);
        }
    }
    EXPECT_EQ(crew.size(), 6U);
}

TEST(ThreadCrew, RunsTheJobsOfARunOnDistinctThreadsOfTheCrew) {
    ThreadCrew crew;
    std::set<std::thread::id> seen;
    for (int round = 0; round < 10; ++round) {
        std::mutex mutex;
        Meeting meeting(3);
        for (int k = 0; k < 3; ++k) {
            crew.start([&] {
                meeting.arrive_and_wait();
                const std::lock_guard lock(mutex);
                seen.insert(std::this_thread::get_id());
            });
        }
        EXPECT_EQ(crew.wait(), nullptr);
    }
    EXPECT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen.count(std::this_thread::get_id()), 0U);
}

std::string message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

TEST(ThreadCrew, WaitGivesAnExceptionOfARunOnceAfterEveryJobRan) {
    ThreadCrew crew;
    std::atomic<int> ran{0};
    crew.start([&] {
        ++ran;
        throw std::runtime_error("thrown");
    });
    for (int k = 0; k < 3; ++k) crew.start([&] { ++ran; });
    std::exception_ptr error = crew.wait();
    EXPECT_EQ(ran.load(), 4);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(message(error), "thrown");
    // Of two, the one that came first; the next run starts clean.
    crew.start([] { throw std::runtime_error("one"); });
    crew.start([] { throw std::runtime_error("other"); });
    error = crew.wait();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(message(error) == "one" || message(error) == "other") << message(error);
    crew.start([&] { ++ran; });
    EXPECT_EQ(crew.wait(), nullptr);
    EXPECT_EQ(ran.load(), 5);
}

TEST(ThreadCrew, LetsAJobsCapturesGoBeforeWaitReturns) {
    ThreadCrew crew;
    auto held = std::make_shared<int>(1);
    crew.start([copy = held] { EXPECT_EQ(*copy, 1); });
    EXPECT_EQ(crew.wait(), nullptr);
    EXPECT_EQ(held.use_count(), 1);
}

TEST(ThreadCrew, EndsWithJobsStillRunningByWaitingForThem) {
    std::atomic<int> done{0};
    {
        ThreadCrew crew;
        for (int k = 0; k < 4; ++k) {
            crew.start([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++done;
            });
        }
    }
    EXPECT_EQ(done.load(), 4);
}

} // namespace
} // namespace n64tools
