/*
 * Keeps timers by id, with a second list ordered by due tick, and calls their observers when the
 * clock reaches them. Either the factory's own thread does this in run, or the owner does in
 * runDueTimers; both take one timer at a time through takeDue. The two containers change together
 * under the mutex, and callbacks run without it, so a callback may set up or cancel timers.
 */
#include "platform/netkit/TimerFactory.h"

#include <algorithm>
#include <chrono>

namespace orvo {

TimerFactory::TimerFactory(ITickSource* tick, bool driveByHand)
    : tick_(tick ? tick : SystemTickSource::instance()), driveByHand_(driveByHand) {}

TimerFactory::~TimerFactory() {
    stop();
}

bool TimerFactory::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
        return false;
    running_ = true;
    if (!driveByHand_)
        thread_ = std::thread([this] { run(); });
    return true;
}

void TimerFactory::stop() {
    // Moved out under the lock and joined after it: the loop needs the mutex to see that running_
    // is false. A second stop finds no thread to join.
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        timers_.clear();
        schedule_.clear();
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();  // from inside a callback: the loop ends once it returns
        else
            thread.join();
    }
}

bool TimerFactory::isRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

uint64_t TimerFactory::setupPeriodicTimer(ITimerObserver* observer, uint64_t periodMs) {
    // A period of 0 would mark the timer as one-shot, so it is raised to 1 ms.
    const uint64_t period = std::max<uint64_t>(periodMs, 1);
    return setup(observer, period, period);
}

uint64_t TimerFactory::setupOneShotTimer(ITimerObserver* observer, uint64_t delayMs) {
    return setup(observer, delayMs, 0);
}

uint64_t TimerFactory::setup(ITimerObserver* observer, uint64_t delayMs, uint64_t periodMs) {
    if (!observer)
        return 0;
    const uint64_t due = tick_->nowMs() + delayMs;
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return 0;
        id = nextId_++;
        timers_.emplace(id, Timer{observer, due, periodMs});
        schedule_.emplace(due, id);
    }
    // The new timer may be due before the one the thread is sleeping for, so the loop must work
    // out its wait again.
    wake_.notify_all();
    return id;
}

// Does not wait for a callback already taken by takeDue, which may still run after this returns.
// The thread is not woken either: at worst it wakes for the old due tick, finds nothing and waits
// again.
void TimerFactory::cancelTimer(uint64_t timerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = timers_.find(timerId);
    if (found == timers_.end())
        return;
    schedule_.erase({found->second.dueMs, timerId});
    timers_.erase(found);
}

// The caller must hold the mutex, and must release the reference taken here once the callback is
// done.
bool TimerFactory::takeDue(uint64_t now, uint64_t* timerId, ITimerObserver** observer) {
    if (schedule_.empty() || schedule_.begin()->first > now)
        return false;
    const uint64_t id = schedule_.begin()->second;
    schedule_.erase(schedule_.begin());
    auto found = timers_.find(id);
    Timer& timer = found->second;
    *timerId = id;
    *observer = timer.observer;
    // Taken while the timer is still listed, so the observer stays alive through the callback even
    // if the timer is cancelled meanwhile.
    timer.observer->AddRef();
    if (timer.periodMs == 0) {
        timers_.erase(found);
    } else {
        // A late tick is not repeated: the next one is a period after now at the earliest.
        timer.dueMs = std::max(timer.dueMs + timer.periodMs, now + 1);
        // Due at 100 with a period of 20, a timer taken at 105 is next due at 120; taken at 150 it
        // is due at 151.
        schedule_.emplace(timer.dueMs, id);
    }
    return true;
}

size_t TimerFactory::runDueTimers() {
    const uint64_t now = tick_->nowMs();
    size_t fired = 0;
    // A periodic timer is re-armed past `now`, so the pass ends.
    while (true) {
        uint64_t id = 0;
        ITimerObserver* observer = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_ || !takeDue(now, &id, &observer))
                break;
        }
        observer->onTimer(id);
        observer->Release();
        ++fired;
    }
    return fired;
}

void TimerFactory::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
        const uint64_t now = tick_->nowMs();
        uint64_t id = 0;
        ITimerObserver* observer = nullptr;
        if (takeDue(now, &id, &observer)) {
            lock.unlock();
            observer->onTimer(id);
            observer->Release();
            lock.lock();
            // Back to the loop condition first, since stop may have been called during the
            // callback.
            continue;
        }
        // With nothing due, the first entry lies after now, so the unsigned subtraction below
        // cannot wrap.
        if (schedule_.empty())
            wake_.wait(lock);
        else
            wake_.wait_for(lock, std::chrono::milliseconds(schedule_.begin()->first - now));
    }
}

} // namespace orvo
