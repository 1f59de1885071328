#include "n64tools/ordered_pool.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace n64tools {

namespace {

// What the threads share, all of it under `mutex`: the slots between `delivered` and `next`
// are the bounded queue, and `stop` wakes every wait.
class Pool {
public:
    Pool(std::size_t count, std::size_t in_flight,
         const std::function<void(unsigned, std::size_t)>& work)
        : count_(count), in_flight_(in_flight), work_(work), done_(in_flight, 0) {}

    void worker(unsigned index) {
        std::unique_lock lock(mutex_);
        for (;;) {
            may_begin_.wait(
                lock, [&] { return stop_ || next_ >= count_ || next_ < delivered_ + in_flight_; });
            if (stop_ || next_ >= count_) return;
            const std::size_t job = next_++;
            // The last job is taken: every other worker that waits may end now.
            if (next_ == count_) may_begin_.notify_all();
            lock.unlock();
            try {
                work_(index, job);
            } catch (...) {
                lock.lock();
                fail(std::current_exception());
                return;
            }
            lock.lock();
            done_[job % in_flight_] = 1;
            // Only the caller waits for a job to be done, and only for the next to deliver.
            if (job == delivered_) {
                lock.unlock();
                is_done_.notify_one();
                lock.lock();
            }
        }
    }

    // Waits until job `job` is done, or gives false when the run stops first.
    bool wait_for(std::size_t job) {
        std::unique_lock lock(mutex_);
        is_done_.wait(lock, [&] { return stop_ || done_[job % in_flight_] != 0; });
        if (stop_) return false;
        done_[job % in_flight_] = 0;
        return true;
    }

    // Job `job` is out of its slot, which a later job may take.
    void delivered(std::size_t job) {
        {
            const std::lock_guard lock(mutex_);
            delivered_ = job + 1;
        }
        // One slot is free, so one waiting worker can begin; waking all would cost more than
        // the jobs of small images.
        may_begin_.notify_one();
    }

    void stop(std::exception_ptr error) {
        const std::lock_guard lock(mutex_);
        fail(std::move(error));
    }

    std::exception_ptr error() {
        const std::lock_guard lock(mutex_);
        return error_;
    }

private:
    // The first failure is the one that the caller gets; later ones follow from the stop.
    void fail(std::exception_ptr error) {
        if (!error_) error_ = std::move(error);
        stop_ = true;
        may_begin_.notify_all();
        is_done_.notify_all();
    }

    const std::size_t count_;
    const std::size_t in_flight_;
    const std::function<void(unsigned, std::size_t)>& work_;
    std::mutex mutex_;
    std::condition_variable may_begin_;
    std::condition_variable is_done_;
    std::vector<unsigned char> done_; // by slot: 1 when its job is done
    std::size_t next_ = 0;
    std::size_t delivered_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
};

} // namespace

void run_in_order(std::size_t count, unsigned threads, std::size_t in_flight,
                  const std::function<void(unsigned worker, std::size_t job)>& work,
                  const std::function<void(std::size_t job)>& deliver) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t job = 0; job < count; ++job) {
            work(0, job);
            deliver(job);
        }
        return;
    }
    if (in_flight == 0) in_flight = 1;
    if (threads > count) threads = static_cast<unsigned>(count);
    Pool pool(count, in_flight, work);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i) workers.emplace_back([&pool, i] { pool.worker(i); });
        for (std::size_t job = 0; job < count && pool.wait_for(job); ++job) {
            deliver(job);
            pool.delivered(job);
        }
    } catch (...) {
        pool.stop(std::current_exception());
    }
    for (std::thread& worker : workers) worker.join();
    if (const std::exception_ptr error = pool.error()) std::rethrow_exception(error);
}

} // namespace n64tools
