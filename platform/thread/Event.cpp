/*
 * Guards a flag with a mutex and condition variable, so a Set made before Wait still counts, and
 * repeated Sets of an auto-reset event merge until a Wait takes them.
 */
#include "platform/thread/Event.h"

#include <chrono>

namespace orvo {

Event::Event(bool manualReset, bool initiallySignaled)
    : manualReset_(manualReset), signaled_(initiallySignaled) {}

void Event::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = true;
    if (manualReset_)
        cond_.notify_all();
    else
        cond_.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = false;
}

bool Event::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto isSet = [this] { return signaled_; };
    if (timeoutMs == kForever)
        cond_.wait(lock, isSet);
    else if (!cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet))
        return false;
    // Cleared under the lock that saw it, so one waiter consumes it.
    if (!manualReset_)
        signaled_ = false;
    return true;
}

} // namespace orvo
