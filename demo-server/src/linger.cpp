/*
 * Holds refused connections on one background thread. add shuts down the write side, queues the
 * descriptor under the mutex and writes a byte to a pipe to wake the thread. run moves queued
 * entries into its own list, polls them together with the pipe, and discards whatever the peer
 * sends. It closes each connection on end of file, on a read error, or after two seconds.
 */
#include "linger.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace demo {

namespace {
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kMaxLingering = 256;
} // namespace

Linger::Linger()
{
    // A non-blocking pipe means a full pipe never stalls add or the wake in the destructor, and
    // lets run's drain loop end once the pipe is empty.
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
    thread_ = std::thread([this] { run(); });
}

Linger::~Linger()
{
    // Setting the flag before the wake byte makes run leave poll and close its held list; the
    // destructor then closes what is still queued.
    stopping_ = true;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    thread_.join();
    for (const auto &e : incoming_) ::close(e.fd);
    for (int fd : wake_) ::close(fd);
}

void Linger::add(int fd)
{
    if (count_ >= kMaxLingering || stopping_) {
        ::close(fd);
        return;
    }
    ::shutdown(fd, SHUT_WR); // the answer is complete: the peer may see the end now
    ++count_;
    {
        const std::lock_guard lock(mutex_);
        incoming_.push_back({fd, std::chrono::steady_clock::now() + kLingerTime});
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
}

void Linger::run()
{
    std::vector<Entry> held;
    std::vector<pollfd> fds;
    char drop[16 * 1024];
    while (!stopping_) {
        {
            const std::lock_guard lock(mutex_);
            held.insert(held.end(), incoming_.begin(), incoming_.end());
            incoming_.clear();
        }
        fds.assign(1, pollfd{wake_[0], POLLIN, 0});
        for (const auto &e : held) fds.push_back({e.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 200);
        while (::read(wake_[0], drop, sizeof drop) > 0) {
        }
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < held.size(); ++i) {
            bool done = now >= held[i].until;
            // fds[i + 1] belongs to held[i] because slot 0 is the pipe.
            if (!done && fds[i + 1].revents != 0) {
                const ssize_t n = ::recv(held[i].fd, drop, sizeof drop, MSG_DONTWAIT);
                // A zero-length read means the peer has closed; EAGAIN and EINTR keep the
                // connection waiting.
                done = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
            }
            if (done) {
                ::close(held[i].fd);
                held[i].fd = -1;
                --count_;
            }
        }
        std::erase_if(held, [](const Entry &e) { return e.fd < 0; });
    }
    for (const auto &e : held) ::close(e.fd);
}

} // namespace demo
