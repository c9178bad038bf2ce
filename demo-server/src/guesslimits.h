#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace demo {

// Counts failed guesses per key (an account, a client address) and, once a key has used up
// its free failures, refuses it for a delay that doubles with every further failure.
// A key that stays quiet for `forgetAfter` after its last refusal period starts afresh.
class GuessLimiter {
public:
    struct Policy {
        int freeFailures = 5;
        std::int64_t firstDelay = 30;  // seconds
        std::int64_t maxDelay = 3600;
        std::int64_t forgetAfter = 3600;
    };

    explicit GuessLimiter(Policy policy) : policy_(policy) {}

    // Seconds the key still has to wait; 0 when it may try now.
    [[nodiscard]] std::int64_t waitFor(const std::string &key, std::int64_t now);
    void fail(const std::string &key, std::int64_t now);
    void forget(const std::string &key);

private:
    struct Entry {
        int failures = 0;
        std::int64_t lockedUntil = 0;
        std::int64_t lastFailure = 0;
    };
    bool stale(const Entry &entry, std::int64_t now) const;

    Policy policy_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// "30秒", "2分钟": how long to wait, as the refusal tells the user.
[[nodiscard]] std::string waitText(std::int64_t seconds);

} // namespace demo
