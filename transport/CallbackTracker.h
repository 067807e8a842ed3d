#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orvo {

// Counts the observer calls that are running right now, by key, so that whoever detaches an
// observer can wait until no call to it is still running on another thread. The caller
// decides under its own lock whether a call may start and registers it with begin() under
// that same lock; after detaching (under that lock) it calls waitIdle() outside it.
// Thread contract: any thread; waitIdle never waits for calls of its own thread, so it may be
// called from inside one of those calls.
class CallbackTracker {
public:
    void begin(const void* key);
    void end(const void* key);
    void waitIdle(const void* key);

private:
    bool busyElsewhere(const void* key) const;

    std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::pair<const void*, std::thread::id>> running_;
};

} // namespace orvo
