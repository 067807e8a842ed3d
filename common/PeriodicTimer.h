#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvo {

// Calls a callback on a thread of its own: every interval until stopped (repeating), or once
// after one interval (one-shot; it then counts as stopped and may be started again). The next
// interval is measured from the end of the callback, so late ticks are not caught up.
//
// Thread contract: the owner calls start, stop and the destructor from one thread at a time.
// The callback runs on the timer's thread and should only post work elsewhere; it may call
// stop on its own timer (which then only asks the thread to end) but must not start or destroy
// it.
class PeriodicTimer {
public:
    using Callback = std::function<void(PeriodicTimer* timer)>;

    PeriodicTimer(int intervalMs, bool repeat, Callback callback);
    // Stops the timer, then releases the callback and whatever it holds.
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts a timer thread when the timer is stopped; nothing when it runs. False when the
    // thread cannot be created (the timer stays stopped) or when called from the callback.
    bool start();
    // Ends the wait at once and returns when the thread has ended, after a callback in
    // progress has returned; no callback starts afterwards. Nothing when stopped.
    void stop();
    bool isRunning() const;

private:
    void run();

    const std::chrono::milliseconds interval_;
    const bool repeat_;
    Callback callback_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    bool running_ = false;      // guarded by mutex_: a timer thread is active
    bool stopRequest_ = false;  // guarded by mutex_
    std::thread thread_;        // touched by the owner only
};

} // namespace orvo
