/*
 * Keeps one owned timer per slot, and a filled slot is what counts as running. Starting and
 * stopping both go through slot(), so a tag finds the same timer everywhere.
 */
#include "room/channel/ChannelTimers.h"

namespace orvo {

std::unique_ptr<IChannelTime::Timer>& ChannelTimers::slot(TimerTag tag) {
    switch (tag) {
    case TimerTag::kReconnect:
        return reconnectTimer_;
    case TimerTag::kRetry:
        return retryTimer_;
    case TimerTag::kToken:
    case TimerTag::kProbe:  // not one of these three: never started here
        break;
    }
    return tokenTimer_;
}

const std::unique_ptr<IChannelTime::Timer>& ChannelTimers::slot(TimerTag tag) const {
    return const_cast<ChannelTimers*>(this)->slot(tag);
}

void ChannelTimers::startTimer(TimerTag tag) {
    stopTimer(tag);
    std::unique_ptr<IChannelTime::Timer> timer =
        time_->makeTimer(tag, kTimerIntervalMs, [this, tag] { onTick_(tag); });
    // Stored only after a successful start, so a failed one leaves the slot empty and running()
    // false.
    if (timer->start())
        slot(tag) = std::move(timer);
}

void ChannelTimers::stopTimer(TimerTag tag) {
    std::unique_ptr<IChannelTime::Timer>& timer = slot(tag);
    if (timer) {
        // Stopped before it is destroyed, since its callback uses this object.
        timer->stop();
        timer.reset();
    }
}

bool ChannelTimers::running(TimerTag tag) const {
    return slot(tag) != nullptr;
}

void ChannelTimers::stopAll() {
    stopTimer(TimerTag::kReconnect);
    stopTimer(TimerTag::kRetry);
    stopTimer(TimerTag::kToken);
}

} // namespace orvo
