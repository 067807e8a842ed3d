#pragma once

#include "room/IChannelTime.h"

namespace orvo {

// The real clock (TimeMillis), the thread's own delayed tasks and PeriodicTimers, which share
// one timer thread.
class SystemChannelTime : public IChannelTime {
public:
    // The process-wide instance; never destroyed.
    static SystemChannelTime* instance();

    int64_t nowMs() override;
    void postDelayed(Thread* thread, int ms, std::function<void()> task) override;
    std::unique_ptr<Timer> makeTimer(TimerTag tag, int intervalMs,
                                     std::function<void()> onTick) override;
};

} // namespace orvo
