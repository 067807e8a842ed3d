#pragma once

#include "room/IChannelTime.h"

namespace orvo {

// The real clock (TimeMillis), a real sleep and PeriodicTimer threads.
class SystemChannelTime : public IChannelTime {
public:
    // The process-wide instance; never destroyed.
    static SystemChannelTime* instance();

    int64_t nowMs() override;
    void pause(int ms) override;
    std::unique_ptr<Timer> makeTimer(TimerTag tag, int intervalMs,
                                     std::function<void()> onTick) override;
};

} // namespace orvo
