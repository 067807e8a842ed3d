#pragma once

#include "room/IChannelTime.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace orvo {

// Channel time that moves only when told to: the clock by advance, the timers by tick. A delayed
// task is posted to its thread once advance has moved the clock past its time; with
// runDelayedAtOnce the post itself moves the clock by the delay and posts the task at once (for
// end-to-end tests that play no clock of their own).
// Thread contract: any thread. A tick runs on the caller's thread while the timers are locked,
// so a timer stopped meanwhile waits for it, as a real one does. Delayed tasks never run on
// the caller's thread.
class ManualChannelTime : public IChannelTime {
public:
    explicit ManualChannelTime(int64_t startMs = 1000000) : now_(startMs) {}

    int64_t nowMs() override { return now_.load(); }
    void postDelayed(Thread* thread, int ms, std::function<void()> task) override;
    std::unique_ptr<Timer> makeTimer(TimerTag tag, int intervalMs,
                                     std::function<void()> onTick) override;

    // Moves the clock and posts, in order of their times, the delayed tasks that fell due.
    void advance(int64_t ms);
    void runDelayedAtOnce(bool atOnce) { atOnce_.store(atOnce); }
    // Ticks every running timer of the tag once; returns how many ticked.
    int tick(TimerTag tag);
    bool isRunning(TimerTag tag) const;
    // Delayed tasks posted so far, and those still waiting for the clock.
    int delayedPosts() const { return delayedPosts_.load(); }
    size_t delayedWaiting() const;

private:
    class ManualTimer;
    struct DelayedTask {
        int64_t dueMs;
        Thread* thread;
        std::function<void()> task;
    };

    mutable std::mutex mutex_;
    std::set<ManualTimer*> timers_;  // guarded by mutex_
    std::vector<DelayedTask> delayed_;  // guarded by mutex_, in post order
    std::atomic<int64_t> now_;
    std::atomic<int> delayedPosts_{0};
    std::atomic<bool> atOnce_{false};
};

} // namespace orvo
