#pragma once

#include "room/IChannelTime.h"

#include <functional>
#include <memory>

namespace orvo {

// The three 1000 ms timers of a channel, by the tag each tick carries: the reconnect delay, the
// retry pass of media connections and the token countdown. A tick runs on a timer thread and
// only hands its tag to onTick, which must post its work on.
// Thread: engine thread; stop returns when no tick of that timer runs any more.
class ChannelTimers {
public:
    using TimerTag = IChannelTime::TimerTag;
    static constexpr int kTimerIntervalMs = 1000;

    ChannelTimers(IChannelTime& time, std::function<void(TimerTag)> onTick)
        : time_(&time), onTick_(std::move(onTick)) {}

    // The time source of the timers started from now on.
    void setTime(IChannelTime& time) { time_ = &time; }
    // Restarts the timer of the tag; it stays stopped when it cannot start.
    void startTimer(TimerTag tag);
    void stopTimer(TimerTag tag);
    // A tick posted before its timer stopped finds it stopped.
    bool running(TimerTag tag) const;
    void stopAll();

private:
    std::unique_ptr<IChannelTime::Timer>& slot(TimerTag tag);
    const std::unique_ptr<IChannelTime::Timer>& slot(TimerTag tag) const;

    IChannelTime* time_;
    std::function<void(TimerTag)> onTick_;
    std::unique_ptr<IChannelTime::Timer> reconnectTimer_;
    std::unique_ptr<IChannelTime::Timer> retryTimer_;
    std::unique_ptr<IChannelTime::Timer> tokenTimer_;
};

} // namespace orvo
