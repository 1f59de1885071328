#pragma once

#include <cstddef>
#include <functional>

namespace n64tools {

// Runs work(worker, job) for the jobs 0 to count - 1 on up to `threads` threads, and
// deliver(job) on the calling thread for each job in job order, as soon as it and all before it
// are done. At most `in_flight` jobs are begun and not yet delivered, so a caller that keeps
// each job's result in slot job % in_flight needs no more slots than that; `worker` is below
// `threads` and names the buffers of the thread that runs the job. With one thread or one job
// nothing is started and everything runs on the calling thread. An exception from `work` or
// `deliver` stops the run, which throws it again once every thread has ended.
void run_in_order(std::size_t count, unsigned threads, std::size_t in_flight,
                  const std::function<void(unsigned worker, std::size_t job)>& work,
                  const std::function<void(std::size_t job)>& deliver);

} // namespace n64tools
