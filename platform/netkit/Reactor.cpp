/*
 * Runs one thread per asio context and passes timer calls on to the timer member. A session picks
 * its context through ioContext and keeps it, so spreading happens once per session, not per
 * packet. The list of work guards doubles as the started flag: start fills it, stop empties it,
 * and isRunning looks at nothing else, all under the mutex.
 */
#include "platform/netkit/Reactor.h"

#include "logger/SdkLog.h"

#include <pthread.h>

#include <algorithm>

namespace orvo {

Reactor::Reactor(const Options& options)
    : ioThreads_(options.ioThreads),
      timers_(options.tick, options.timersByHand, "orvo_net_timer") {
    // At least one, so that ioContext has an answer even for a reactor that cannot start.
    for (unsigned i = 0; i < std::max(ioThreads_, 1u); ++i)
        contexts_.push_back(std::make_unique<asio::io_context>(1));
}

Reactor::~Reactor() {
    stop();
}

bool Reactor::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!work_.empty() || ioThreads_ == 0)
        return false;
    if (!timers_.start())
        return false;
    for (unsigned i = 0; i < ioThreads_; ++i) {
        asio::io_context* context = contexts_[i].get();
        // A context that was stopped returns from run at once until it is restarted, so a start
        // after a stop depends on this.
        context->restart();
        // Without the guard, run would return as soon as the context had no handler waiting,
        // before the first session is opened.
        work_.push_back(asio::make_work_guard(*context));
        threads_.emplace_back([context] {
            pthread_setname_np(pthread_self(), "orvo_net_io");
            context->run();
        });
    }
    ORVO_LOG(kLogInfo, "reactor started with %u I/O threads", ioThreads_);
    return true;
}

void Reactor::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (work_.empty())
            return;
        work_.clear();
        // The threads are joined outside the lock: a handler that calls isRunning needs the mutex
        // to finish.
        threads.swap(threads_);
    }
    timers_.stop();
    // Dropping the guards is not enough, since a session's pending wait still counts as work and
    // would keep run going.
    for (const std::unique_ptr<asio::io_context>& context : contexts_)
        context->stop();
    for (auto& thread : threads)
        thread.join();
}

bool Reactor::isRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !work_.empty();
}

asio::io_context& Reactor::ioContext() {
    // Only the count must be atomic, so relaxed order will do. With 3 contexts the calls get 0, 1,
    // 2, 0 and so on.
    return *contexts_[nextContext_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()];
}

uint64_t Reactor::setupPeriodicTimer(ITimerObserver* observer, uint64_t periodMs) {
    return timers_.setupPeriodicTimer(observer, periodMs);
}

uint64_t Reactor::setupOneShotTimer(ITimerObserver* observer, uint64_t delayMs) {
    return timers_.setupOneShotTimer(observer, delayMs);
}

uint64_t Reactor::setupDeadlineTimer(ITimerObserver* observer, uint64_t dueMs) {
    return timers_.setupDeadlineTimer(observer, dueMs);
}

bool Reactor::armDeadline(uint64_t timerId, uint64_t dueMs) {
    return timers_.armDeadline(timerId, dueMs);
}

bool Reactor::pausePeriodic(uint64_t timerId) {
    return timers_.pausePeriodic(timerId);
}

bool Reactor::resumePeriodic(uint64_t timerId) {
    return timers_.resumePeriodic(timerId);
}

void Reactor::cancelTimer(uint64_t timerId) {
    timers_.cancelTimer(timerId);
}

size_t Reactor::runDueTimers() {
    return timers_.runDueTimers();
}

} // namespace orvo
