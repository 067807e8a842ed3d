#pragma once

#include <cstdint>

namespace orvo {

// Receives the ticks of kit timers. The timer thread holds a reference on the observer for
// the length of each call, so an observer may release its owner's reference from inside it.
class ITimerObserver {
public:
    // Adds one reference; returns the new count.
    virtual int AddRef() = 0;
    // Drops one reference; returns the new count.
    virtual int Release() = 0;
    // Called on the timer thread (or the thread that runs due timers by hand); may set up and
    // cancel timers, including its own.
    virtual void onTimer(uint64_t timerId) = 0;

protected:
    virtual ~ITimerObserver() = default;
};

} // namespace orvo
