/*
 * Counts the users of one TimerFactory and runs its thread while there are some. add and keep
 * start the thread on demand under mutex_; remove and letGo lower their count and then let
 * stopWhenUnusedLocked decide.
 */
#include "common/SharedTimerThread.h"

namespace orvo {

SharedTimerThread* SharedTimerThread::instance() {
    // Never deleted, so a timer still in use while the process exits finds it alive.
    static SharedTimerThread* const thread = new SharedTimerThread();
    return thread;
}

SharedTimerThread::~SharedTimerThread() {
    timers_.stop();
}

uint64_t SharedTimerThread::add(ITimerObserver* observer, uint64_t delayMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!timers_.isRunning() && !timers_.start())
        return 0;
    const uint64_t timerId =
        timers_.setupDeadlineTimer(observer, timers_.tick()->nowMs() + delayMs);
    if (timerId != 0)
        ++registered_;
    return timerId;
}

void SharedTimerThread::rearm(uint64_t timerId, uint64_t delayMs) {
    timers_.armDeadline(timerId, timers_.tick()->nowMs() + delayMs);
}

void SharedTimerThread::remove(uint64_t timerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.cancelTimer(timerId);
    // The count drops without a look at the id, so each id from add must be removed exactly once.
    --registered_;
    stopWhenUnusedLocked();
}

bool SharedTimerThread::keep() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!timers_.isRunning() && !timers_.start())
        return false;
    ++keepers_;
    return true;
}

void SharedTimerThread::letGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    --keepers_;
    stopWhenUnusedLocked();
}

void SharedTimerThread::stopWhenUnusedLocked() {
    // A thread cannot wait for its own end, so a call from a timer callback leaves it running for
    // a later add, remove or letGo.
    if (registered_ == 0 && keepers_ == 0 && !timers_.isTimerThread())
        timers_.stop();
}

} // namespace orvo
