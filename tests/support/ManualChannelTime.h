#pragma once

#include "room/IChannelTime.h"

#include <atomic>
#include <mutex>
#include <set>

namespace orvo {

// Channel time that moves only when told to: the clock by advance (and by each pause, which
// returns at once), the timers by tick.
// Thread contract: any thread. A tick runs on the caller's thread while the timers are locked,
// so a timer stopped meanwhile waits for it, as a real one does.
class ManualChannelTime : public IChannelTime {
public:
    explicit ManualChannelTime(int64_t startMs = 1000000) : now_(startMs) {}

    int64_t nowMs() override { return now_.load(); }
    void pause(int ms) override;
    std::unique_ptr<Timer> makeTimer(TimerTag tag, int intervalMs,
                                     std::function<void()> onTick) override;

    void advance(int64_t ms) { now_.fetch_add(ms); }
    // Ticks every running timer of the tag once; returns how many ticked.
    int tick(TimerTag tag);
    bool isRunning(TimerTag tag) const;
    int pauses() const { return pauses_.load(); }

private:
    class ManualTimer;

    mutable std::mutex mutex_;
    std::set<ManualTimer*> timers_;  // guarded by mutex_
    std::atomic<int64_t> now_;
    std::atomic<int> pauses_{0};
};

} // namespace orvo
