#pragma once
// Threads that outlive a task, for a caller that runs many short parallel tasks one after
// another (a test's thousands of runs): lent to them all, the crew starts its threads once,
// where a thread's start costs a millisecond (under wine, say). A task hands each of its jobs
// to the crew, which gives every job a thread of its own at once (an idle one, else a new one),
// so jobs that wait for each other never wait for a thread; wait() returns once every job
// handed over has returned.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace n64tools {

class ThreadCrew {
public:
    ThreadCrew() = default;
    ThreadCrew(const ThreadCrew&) = delete;
    ThreadCrew& operator=(const ThreadCrew&) = delete;
    // Waits for the jobs, then ends every thread and joins it.
    ~ThreadCrew();

    // Runs the job on a thread of the crew, starting one when none is idle; a thread that cannot
    // be started throws here, and the job is not run.
    void start(std::function<void()> job);
    // Returns once every job handed over has returned, with the first exception that one of them
    // threw since the last wait (a null pointer when none did).
    std::exception_ptr wait();
    // The threads started so far.
    std::size_t size() const;

private:
    void serve();

    mutable std::mutex mutex_;
    std::condition_variable wake_; // the threads wait here for a job or the end
    std::condition_variable done_; // wait() waits here for the jobs
    std::deque<std::function<void()>> jobs_;
    // Threads without a job, those just started included: each job waiting in jobs_ has one.
    std::size_t idle_ = 0;
    std::size_t running_ = 0;
    std::exception_ptr error_;
    bool ending_ = false;
    std::vector<std::jthread> threads_;
};

} // namespace n64tools
