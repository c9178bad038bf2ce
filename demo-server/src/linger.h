#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace demo {

// Closing a socket while the peer's request body is still arriving resets the connection, and
// the peer may lose the refusal it was just sent. A refused connection is handed here instead:
// its descriptor is read and dropped until the peer closes or a short time passes, then closed.
class Linger {
public:
    Linger();
    ~Linger();
    Linger(const Linger &) = delete;
    Linger &operator=(const Linger &) = delete;

    // Takes ownership of `fd` (already answered); closes it at once when too many are waiting.
    void add(int fd);

private:
    void run();

    struct Entry {
        int fd;
        std::chrono::steady_clock::time_point until;
    };
    std::mutex mutex_;
    std::vector<Entry> incoming_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> count_{0};
    std::thread thread_;
};

} // namespace demo
