/*
 * Runs each job on a thread of its own and keeps the threads for later runs. start() queues a job
 * and wakes an idle thread or adds one, serve() is the loop in which each thread takes jobs, and
 * wait() blocks until none is queued or running. One mutex guards the queue, the counts and the
 * kept exception.
 */
#include "n64tools/thread_crew.hpp"

#include <utility>

namespace n64tools {

ThreadCrew::~ThreadCrew() {
    wait();
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    // The jthreads join as the vector goes.
}

void ThreadCrew::start(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    // A woken thread counts as idle until it takes its job, so the queue, new job included, is
    // compared with idle_. With two idle threads and one job queued, a second job wakes a thread
    // and a third adds one.
    if (jobs_.size() <= idle_) {
        lock.unlock();
        wake_.notify_one();
        return;
    }
    try {
        threads_.emplace_back([this] { serve(); });
    } catch (...) {
        jobs_.pop_back();
        throw;
    }
    ++idle_;
}

std::exception_ptr ThreadCrew::wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
    return std::exchange(error_, nullptr);
}

std::size_t ThreadCrew::size() const {
    const std::lock_guard lock(mutex_);
    return threads_.size();
}

void ThreadCrew::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        --idle_;
        ++running_;
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // The job's captures go before the crew counts it done: they may refer to the caller's
        // frame, which wait() lets go.
        job = nullptr;
        lock.lock();
        if (error != nullptr && error_ == nullptr) error_ = error;
        --running_;
        ++idle_;
        if (jobs_.empty() && running_ == 0) done_.notify_all();
    }
}

} // namespace n64tools
