#pragma once

#include "platform/thread/TimerFactory.h"

#include <cstdint>
#include <mutex>

namespace orvo {

class ITimerObserver;

// The one timer thread of the process's PeriodicTimers (a TimerFactory on the system clock),
// instead of a thread each: it runs while at least one timer is registered or a holder keeps
// it (an engine does while it lives, so that each join does not start the thread anew), so a
// process with neither has none.
// Thread contract: every method may be called from any thread, also from a timer callback.
class SharedTimerThread {
public:
    // The process-wide instance; never destroyed.
    static SharedTimerThread* instance();

    SharedTimerThread() = default;
    ~SharedTimerThread();
    SharedTimerThread(const SharedTimerThread&) = delete;
    SharedTimerThread& operator=(const SharedTimerThread&) = delete;

    // Registers a deadline timer of `observer` due `delayMs` from now, starting the thread for
    // the first one; its id, or 0 when the thread cannot start.
    uint64_t add(ITimerObserver* observer, uint64_t delayMs);
    // Arms the registered timer again, `delayMs` from now.
    void rearm(uint64_t timerId, uint64_t delayMs);
    // Unregisters the timer: no callback of it starts afterwards. The thread ends with the last
    // timer when nobody keeps it, unless this runs on it (the next timer then reuses it).
    void remove(uint64_t timerId);
    // Starts the thread when it is not running and keeps it running until the matching letGo,
    // with or without timers; false (and nothing kept) when it cannot start.
    bool keep();
    // Ends one keep; the thread ends when that was the last one and no timer is registered,
    // unless this runs on it.
    void letGo();

private:
    // With mutex_ held: stops the thread when nothing needs it any more.
    void stopWhenUnusedLocked();

    std::mutex mutex_;  // guards registered_, keepers_ and the thread's start and stop
    int registered_ = 0;
    int keepers_ = 0;
    TimerFactory timers_;
};

} // namespace orvo
