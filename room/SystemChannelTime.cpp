/*
 * Backs the channel time interface with the platform's clock, threads and timers. makeTimer wraps
 * a PeriodicTimer in an adapter that also carries the caller's tag; it does not start it, so the
 * caller has to call start() and look at the result.
 */
#include "room/SystemChannelTime.h"

#include "common/PeriodicTimer.h"
#include "platform/thread/Thread.h"
#include "platform/thread/TimeUtils.h"

namespace orvo {
namespace {

class PeriodicChannelTimer : public IChannelTime::Timer {
public:
    PeriodicChannelTimer(IChannelTime::TimerTag tag, int intervalMs, std::function<void()> onTick)
        : tag_(tag), timer_(intervalMs, true, [onTick = std::move(onTick)](PeriodicTimer*) {
              onTick();
          }) {}

    IChannelTime::TimerTag tag() const override { return tag_; }
    bool start() override { return timer_.start(); }
    void stop() override { timer_.stop(); }

private:
    const IChannelTime::TimerTag tag_;
    PeriodicTimer timer_;
};

} // namespace

SystemChannelTime* SystemChannelTime::instance() {
    // Initialised once even when several threads arrive together; the object stays on the heap, so
    // it outlives static destruction.
    static SystemChannelTime* const time = new SystemChannelTime();
    return time;
}

int64_t SystemChannelTime::nowMs() {
    return TimeMillis();
}

void SystemChannelTime::postDelayed(Thread* thread, int ms, std::function<void()> task) {
    // Without a thread the task is dropped unrun and the caller is not told.
    if (thread)
        thread->PostDelayedTask(std::move(task), ms);
}

std::unique_ptr<IChannelTime::Timer> SystemChannelTime::makeTimer(TimerTag tag, int intervalMs,
                                                                  std::function<void()> onTick) {
    return std::make_unique<PeriodicChannelTimer>(tag, intervalMs, std::move(onTick));
}

} // namespace orvo
