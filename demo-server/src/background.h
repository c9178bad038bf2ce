#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace demo {

// A few threads of lowered priority for work that may take seconds of CPU (checking an
// uploaded picture), so that it never holds a thread that serves requests and never takes
// the processor from sign-in and the lists. The queue is bounded: past it, work is refused.
class BackgroundWork {
public:
    // A job learns whether it was run (true) or dropped because the server is stopping.
    using Job = std::function<void(bool run)>;

    BackgroundWork(std::size_t threads, std::size_t maxQueued);
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // False when the queue is full or the pool is stopping; the job is then not called.
    [[nodiscard]] bool submit(Job job);
    // Finishes the jobs under way, calls the queued ones with run = false, and joins.
    void stop();

private:
    void work();

    std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace demo
