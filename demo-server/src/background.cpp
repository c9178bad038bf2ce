/*
 * Runs a fixed pool of threads that take jobs from one bounded deque guarded by a single mutex.
 * submit appends a job and wakes one thread. stop empties the queue under the lock, calls each
 * dropped job with false outside it, then joins the threads after they finish their current job.
 */
#include "background.h"

#include <sys/resource.h>
#include <unistd.h>

namespace demo {

BackgroundWork::BackgroundWork(std::size_t threads, std::size_t maxQueued) : maxQueued_(maxQueued)
{
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

BackgroundWork::~BackgroundWork()
{
    stop();
}

bool BackgroundWork::submit(Job job)
{
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= maxQueued_) return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void BackgroundWork::stop()
{
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(mutex_);
        // A second call returns here, so the destructor's call after an explicit stop does
        // nothing.
        if (stopping_) return;
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    // Dropped jobs run outside the lock, so they may call submit, which then returns false instead
    // of deadlocking.
    for (auto &job : dropped) job(false);
    for (auto &thread : threads_) thread.join();
}

void BackgroundWork::work()
{
    // Linux gives each thread its own nice value: only this one yields.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // This is reached empty only after stop, which swapped the queue out, so every worker
            // leaves once its current job ends.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job(true);
    }
}

} // namespace demo
