#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orvo {

class Thread;

// The clock, the delayed tasks and the timers of a channel, so that tests drive the
// reconnection window, the leave's pause and the token countdown by hand. Production uses
// SystemChannelTime.
// Thread: every method may be called from any thread.
class IChannelTime {
public:
    // The role of a channel timer; the timer carries it, so its tick names itself. kProbe is
    // the network-test channel's probe tick, which has a callback of its own.
    enum class TimerTag : int { kReconnect, kRetry, kToken, kProbe };

    // A repeating timer. Its tick runs on the timer thread the channels' timers share and must
    // only post work.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual TimerTag tag() const = 0;
        // False when the timer cannot start.
        virtual bool start() = 0;
        // Returns when no tick runs any more and none will start.
        virtual void stop() = 0;
    };

    virtual ~IChannelTime() = default;
    // Milliseconds of a monotonic clock.
    virtual int64_t nowMs() = 0;
    // Posts task to thread once ms milliseconds have passed, without blocking anyone (the
    // manual form once its clock was advanced that far). A thread that has stopped destroys
    // the task without running it.
    virtual void postDelayed(Thread* thread, int ms, std::function<void()> task) = 0;
    // A stopped timer that calls onTick every intervalMs once started.
    virtual std::unique_ptr<Timer> makeTimer(TimerTag tag, int intervalMs,
                                             std::function<void()> onTick) = 0;
};

} // namespace orvo
