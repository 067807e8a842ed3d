#include "platform/thread/TimerFactory.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

namespace orvo {
namespace {

// A far deadline is slept towards in steps, so the wait never overflows the clock's range.
constexpr uint64_t kMaxSleepMs = 3600000;

} // namespace

TimerFactory::TimerFactory(ITickSource* tick, bool driveByHand, std::string threadName)
    : tick_(tick ? tick : SystemTickSource::instance()),
      driveByHand_(driveByHand),
      threadName_(std::move(threadName)) {}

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

bool TimerFactory::isTimerThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.get_id() == std::this_thread::get_id();
}

uint64_t TimerFactory::setupPeriodicTimer(ITimerObserver* observer, uint64_t periodMs) {
    const uint64_t period = std::max<uint64_t>(periodMs, 1);
    return setup(observer, tick_->nowMs() + period, period, Kind::kPeriodic);
}

uint64_t TimerFactory::setupOneShotTimer(ITimerObserver* observer, uint64_t delayMs) {
    return setup(observer, tick_->nowMs() + delayMs, 0, Kind::kOneShot);
}

uint64_t TimerFactory::setupDeadlineTimer(ITimerObserver* observer, uint64_t dueMs) {
    return setup(observer, std::min(dueMs, kUnarmed - 1), 0, Kind::kDeadline);
}

uint64_t TimerFactory::setup(ITimerObserver* observer, uint64_t dueMs, uint64_t periodMs,
                             Kind kind) {
    if (!observer)
        return 0;
    uint64_t id;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return 0;
        id = nextId_++;
        Timer& timer = timers_.emplace(id, Timer{observer, kUnarmed, periodMs, kind, {}})
                           .first->second;
        wake = scheduleLocked(id, timer, dueMs, {});
    }
    if (wake)
        wake_.notify_all();
    return id;
}

bool TimerFactory::armDeadline(uint64_t timerId, uint64_t dueMs) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = timers_.find(timerId);
        if (found == timers_.end() || found->second.kind != Kind::kDeadline)
            return false;
        Timer& timer = found->second;
        Schedule::node_type entry = timer.dueMs != kUnarmed
                                        ? schedule_.extract({timer.dueMs, timerId})
                                        : std::move(timer.parked);
        wake = scheduleLocked(timerId, timer, std::min(dueMs, kUnarmed - 1), std::move(entry));
    }
    if (wake)
        wake_.notify_all();
    return true;
}

bool TimerFactory::scheduleLocked(uint64_t id, Timer& timer, uint64_t dueMs,
                                  Schedule::node_type entry) {
    const bool earliest = schedule_.empty() || dueMs < schedule_.begin()->first;
    timer.dueMs = dueMs;
    if (entry) {
        entry.value() = {dueMs, id};
        schedule_.insert(std::move(entry));
    } else {
        schedule_.emplace(dueMs, id);
    }
    // The timer thread looks at the schedule again before it sleeps.
    return earliest && !driveByHand_ && thread_.get_id() != std::this_thread::get_id();
}

bool TimerFactory::pausePeriodic(uint64_t timerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = timers_.find(timerId);
    if (found == timers_.end() || found->second.kind != Kind::kPeriodic)
        return false;
    Timer& timer = found->second;
    if (!timer.paused) {
        timer.parked = schedule_.extract({timer.dueMs, timerId});
        timer.paused = true;
    }
    return true;
}

bool TimerFactory::resumePeriodic(uint64_t timerId) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = timers_.find(timerId);
        if (found == timers_.end() || found->second.kind != Kind::kPeriodic)
            return false;
        Timer& timer = found->second;
        if (timer.paused) {
            // The ticks it slept through count as run on time: none of them moved the phase.
            const uint64_t now = tick_->nowMs();
            uint64_t due = timer.dueMs;
            if (now > due)
                due += (now - due + timer.periodMs - 1) / timer.periodMs * timer.periodMs;
            timer.paused = false;
            wake = scheduleLocked(timerId, timer, due, std::move(timer.parked));
        }
    }
    if (wake)
        wake_.notify_all();
    return true;
}

void TimerFactory::cancelTimer(uint64_t timerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = timers_.find(timerId);
    if (found == timers_.end())
        return;
    if (found->second.dueMs != kUnarmed && !found->second.paused)
        schedule_.erase({found->second.dueMs, timerId});
    timers_.erase(found);
}

bool TimerFactory::takeDue(uint64_t now, uint64_t* timerId, ITimerObserver** observer) {
    if (schedule_.empty() || schedule_.begin()->first > now)
        return false;
    const uint64_t id = schedule_.begin()->second;
    Schedule::node_type entry = schedule_.extract(schedule_.begin());
    auto found = timers_.find(id);
    Timer& timer = found->second;
    *timerId = id;
    *observer = timer.observer;
    timer.observer->AddRef();
    if (timer.kind == Kind::kOneShot) {
        timers_.erase(found);
    } else if (timer.kind == Kind::kDeadline) {
        timer.dueMs = kUnarmed;
        timer.parked = std::move(entry);
    } else {
        // A late tick is not repeated: the next one is a period after now at the earliest.
        timer.dueMs = std::max(timer.dueMs + timer.periodMs, now + 1);
        entry.value() = {timer.dueMs, id};
        schedule_.insert(std::move(entry));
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
    if (!threadName_.empty())
        pthread_setname_np(pthread_self(), threadName_.substr(0, 15).c_str());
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
            continue;
        }
        if (schedule_.empty())
            wake_.wait(lock);
        else
            wake_.wait_for(lock, std::chrono::milliseconds(std::min<uint64_t>(
                                     schedule_.begin()->first - now, kMaxSleepMs)));
    }
}

} // namespace orvo
