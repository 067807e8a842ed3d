#pragma once

#include "common/RefPtr.h"

#include <functional>

namespace orvo {

// Calls a callback on the process's shared timer thread (SharedTimerThread): every interval
// until stopped (repeating), or once after one interval (one-shot; it then counts as stopped
// and may be started again). The next interval is measured from the end of the callback, so
// late ticks are not caught up. However many timers run, they take one thread, which exists
// while at least one of them runs.
//
// Thread contract: the owner calls start, stop and the destructor from one thread at a time.
// The callback runs on the shared timer thread and should only post work elsewhere (a callback
// that waits holds up every other timer); it may call stop on its own timer (which then only
// prevents further callbacks) but must not start or destroy it.
class PeriodicTimer {
public:
    using Callback = std::function<void(PeriodicTimer* timer)>;

    PeriodicTimer(int intervalMs, bool repeat, Callback callback);
    // Stops the timer, then releases the callback and whatever it holds.
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Arms the timer when it is stopped; nothing when it runs. False when the timer thread
    // cannot be started (the timer stays stopped) or when called from the callback.
    bool start();
    // Disarms the timer and returns after a callback in progress has returned; no callback
    // starts afterwards. Nothing when stopped.
    void stop();
    bool isRunning() const;

private:
    class Tick;

    RefPtr<Tick> tick_;
};

} // namespace orvo
