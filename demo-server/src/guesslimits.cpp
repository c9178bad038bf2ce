/*
 * Keeps one failure record per key behind a single mutex, with times in plain seconds supplied by
 * the caller. fail raises a key's count and, once the free failures are used up, sets a lock end.
 * waitFor reports the seconds left on that lock and drops records that have gone stale. forget
 * removes a key outright.
 */
#include "guesslimits.h"

#include <algorithm>

namespace demo {

namespace {
// Past this many keys, quiet ones are dropped so a flood of made-up names cannot grow the map.
constexpr std::size_t kPruneAbove = 10000;
} // namespace

bool GuessLimiter::stale(const Entry &entry, std::int64_t now) const
{
    // Stale counts from the later of the lock end and the last failure; for example, lockedUntil
    // 1000, lastFailure 970 and forgetAfter 3600 make the record stale from 4600 on.
    return now >= std::max(entry.lockedUntil, entry.lastFailure) + policy_.forgetAfter;
}

std::int64_t GuessLimiter::waitFor(const std::string &key, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    if (stale(it->second, now)) {
        entries_.erase(it);
        return 0;
    }
    return std::max<std::int64_t>(0, it->second.lockedUntil - now);
}

void GuessLimiter::fail(const std::string &key, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    if (entries_.size() > kPruneAbove) {
        // Drops every key not locked at now, including keys still within their free failures,
        // which then restart from zero.
        std::erase_if(entries_, [&](const auto &item) { return item.second.lockedUntil <= now; });
    }
    Entry &entry = entries_[key];
    // A stale record restarts its count instead of doubling on old failures.
    if (entry.failures > 0 && stale(entry, now)) entry = Entry{};
    ++entry.failures;
    entry.lastFailure = now;
    const int over = entry.failures - policy_.freeFailures;
    if (over >= 0) {
        std::int64_t delay = policy_.firstDelay;
        // With the default policy, the fifth failure gives over 0 and a 30 s lock, the sixth 60 s,
        // and the eighth 240 s; doubling stops once delay reaches maxDelay, and min caps it at
        // 3600.
        for (int i = 0; i < over && delay < policy_.maxDelay; ++i) delay *= 2;
        entry.lockedUntil = now + std::min(delay, policy_.maxDelay);
    }
}

void GuessLimiter::forget(const std::string &key)
{
    const std::lock_guard lock(mutex_);
    entries_.erase(key);
}

std::string waitText(std::int64_t seconds)
{
    // A wait under a minute reads at least 1 second; longer waits round up to whole minutes, so 61
    // s reads as 2 minutes.
    if (seconds < 60) return std::to_string(std::max<std::int64_t>(seconds, 1)) + "秒";
    return std::to_string((seconds + 59) / 60) + "分钟";
}

} // namespace demo
