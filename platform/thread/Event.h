#pragma once

#include <condition_variable>
#include <mutex>

namespace orvo {

// A signal one thread waits on and another sets. A manual-reset event stays set until Reset;
// an auto-reset event releases one waiter and clears itself.
class Event {
public:
    static constexpr int kForever = -1;

    Event(bool manualReset, bool initiallySignaled);

    void Set();
    void Reset();
    // Waits up to timeoutMs (kForever: no limit); true when the event was set.
    bool Wait(int timeoutMs);

private:
    const bool manualReset_;
    bool signaled_;
    std::mutex mutex_;
    std::condition_variable cond_;
};

} // namespace orvo
