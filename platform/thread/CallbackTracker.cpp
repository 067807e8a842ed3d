/*
 * Keeps one key-and-thread entry per running call; end() removes it and wakes waitIdle(), which
 * looks again for entries of other threads.
 */
#include "platform/thread/CallbackTracker.h"

#include <algorithm>

namespace orvo {

void CallbackTracker::begin(const void* key) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.emplace_back(key, std::this_thread::get_id());
}

void CallbackTracker::end(const void* key) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Nested calls with the same key leave equal entries, and one is removed per end().
        auto found = std::find(running_.begin(), running_.end(),
                               std::make_pair(key, std::this_thread::get_id()));
        if (found != running_.end())
            running_.erase(found);
    }
    // Waiters may watch different keys, so all are woken to recheck.
    idle_.notify_all();
}

bool CallbackTracker::busyElsewhere(const void* key) const {
    const std::thread::id self = std::this_thread::get_id();
    return std::any_of(running_.begin(), running_.end(), [&](const auto& call) {
        return call.first == key && call.second != self;
    });
}

void CallbackTracker::waitIdle(const void* key) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return !busyElsewhere(key); });
}

} // namespace orvo
