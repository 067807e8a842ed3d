#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orvo {

// The one barrier for detaching an observer: counts the observer calls running right now, by
// key (the observer, or the holder of a replaceable observer), so that whoever detaches an
// observer can wait until no call to it is still running on another thread and may then free
// it. The owner decides under its own lock whether a call may start and registers it with
// begin() under that same lock; after detaching (under that lock) it calls waitIdle() outside
// it, so the waiter holds no lock of its own across the wait.
// Thread: any. begin() and end() of one call run on the thread that makes the call. waitIdle
// never waits for calls of its own thread, so it may be called from inside one of them (an
// observer detaching itself); it blocks while a call of another thread is running.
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
