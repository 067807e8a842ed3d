/*
 * Fires timers in due order from a binary heap, on its own thread or on the caller of
 * runDueTimers. timers_ owns each timer by id, schedule_ holds the armed ones, and a timer's slot
 * ties the two together. New, re-armed and resumed timers go through scheduleLocked, which tells
 * whether the sleeping thread needs a wake. Both ways of running pick work with takeDue and call
 * the observer with mutex_ released, so a callback may use the factory. takeDue and the Locked
 * helpers need mutex_ held by the caller.
 */
#include "platform/thread/TimerFactory.h"

#include <pthread.h>

#include <algorithm>

namespace orvo {
namespace {

// A far deadline is slept towards in steps, so the wait never overflows the clock's range.
constexpr uint64_t kMaxSleepMs = 3600000;

// The schedule's order: by due tick, timers due together by id.
template <typename Entry>
bool dueBefore(const Entry& a, const Entry& b) {
    return a.dueMs < b.dueMs || (a.dueMs == b.dueMs && a.id < b.id);
}

} // namespace

TimerFactory::TimerFactory(ITickSource* tick, bool driveByHand, std::string threadName)
    : tick_(tick ? tick : SystemTickSource::instance()),
      systemClock_(tick_ == SystemTickSource::instance()),
      driveByHand_(driveByHand),
      threadName_(std::move(threadName)) {}

TimerFactory::~TimerFactory() {
    stop();
}

bool TimerFactory::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
        return false;
    // Set before the thread exists: run blocks on mutex_ until start lets go, then must find it
    // true or it would end at once.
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
        schedule_.clear();
        timers_.clear();
        // Moved out so the join happens without mutex_, which the loop needs to finish; a second
        // stop finds nothing to join.
        thread = std::move(thread_);
    }
    sleep_.wake();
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
    // When driven by hand thread_ holds no thread, so this is false even inside a callback.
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
    return setup(observer, dueMs, 0, Kind::kDeadline);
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
        // Ids start at 1, which leaves 0 free to mean failure.
        id = nextId_++;
        Timer& timer =
            timers_.emplace(id, Timer{observer, dueMs, periodMs, kind}).first->second;
        wake = scheduleLocked(id, timer, dueMs);
    }
    // Woken after the unlock, so the timer thread does not run straight into a held mutex_.
    if (wake)
        sleep_.wake();
    return id;
}

bool TimerFactory::armDeadline(uint64_t timerId, uint64_t dueMs) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = timers_.find(timerId);
        if (found == timers_.end() || found->second.kind != Kind::kDeadline)
            return false;
        wake = scheduleLocked(timerId, found->second, dueMs);
    }
    if (wake)
        sleep_.wake();
    return true;
}

bool TimerFactory::scheduleLocked(uint64_t id, Timer& timer, uint64_t dueMs) {
    timer.dueMs = dueMs;
    if (timer.slot == kNotScheduled) {
        schedule_.push_back(Entry{dueMs, id, &timer});
        timer.slot = schedule_.size() - 1;
        siftUpLocked(timer.slot);
    } else {
        schedule_[timer.slot].dueMs = dueMs;
        // The new deadline may be earlier or later, so both directions are tried and at most one
        // moves the entry. The first sift updates timer.slot, which the second reads.
        siftUpLocked(timer.slot);
        siftDownLocked(timer.slot);
    }
    // A deadline at or after the one the thread sleeps towards is found when it wakes.
    if (!sleeping_ || dueMs >= sleepUntilMs_)
        return false;
    // With the thread asleep towards 5000, a deadline at 4000 wakes it and one at 6000 does not. A
    // further one at 3000 before it runs again needs no second wake, since the thread looks at the
    // whole schedule anyway.
    sleeping_ = false;  // one wake is enough until it sleeps again
    return true;
}

void TimerFactory::unscheduleLocked(Timer& timer) {
    const size_t slot = timer.slot;
    timer.slot = kNotScheduled;
    // Copied before the pop, because this entry fills the hole the timer leaves.
    const Entry last = schedule_.back();
    schedule_.pop_back();
    if (slot == schedule_.size())
        return;  // it was the last entry
    placeLocked(slot, last);
    // The moved entry comes from another branch of the heap, so it may belong above or below the
    // hole; its slot is read again in case it went up.
    siftUpLocked(slot);
    siftDownLocked(last.timer->slot);
}

void TimerFactory::placeLocked(size_t slot, const Entry& entry) {
    schedule_[slot] = entry;
    entry.timer->slot = slot;
}

void TimerFactory::siftUpLocked(size_t slot) {
    const Entry moving = schedule_[slot];
    while (slot > 0) {
        // The children of slot i are 2i + 1 and 2i + 2, so slots 3 and 4 both have parent 1.
        const size_t parent = (slot - 1) / 2;
        if (!dueBefore(moving, schedule_[parent]))
            break;
        placeLocked(slot, schedule_[parent]);
        slot = parent;
    }
    placeLocked(slot, moving);
}

void TimerFactory::siftDownLocked(size_t slot) {
    const Entry moving = schedule_[slot];
    const size_t count = schedule_.size();
    while (true) {
        size_t child = 2 * slot + 1;
        if (child >= count)
            break;
        // The earlier child must be the one that moves up, or it would end below its later
        // sibling.
        if (child + 1 < count && dueBefore(schedule_[child + 1], schedule_[child]))
            ++child;
        if (!dueBefore(schedule_[child], moving))
            break;
        placeLocked(slot, schedule_[child]);
        slot = child;
    }
    placeLocked(slot, moving);
}

bool TimerFactory::pausePeriodic(uint64_t timerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = timers_.find(timerId);
    if (found == timers_.end() || found->second.kind != Kind::kPeriodic)
        return false;
    // dueMs keeps the next tick's time, from which resumePeriodic works out the phase.
    if (found->second.slot != kNotScheduled)
        unscheduleLocked(found->second);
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
        if (timer.slot == kNotScheduled) {
            // The ticks it slept through count as run on time: none of them moved the phase.
            const uint64_t now = tick_->nowMs();
            // Rounds the missed time up to whole periods. With dueMs 100 and periodMs 40, now 190
            // gives 100 + 3 * 40 = 220, and now 180 gives 180 itself, due at once.
            uint64_t due = timer.dueMs;
            if (now > due)
                due += (now - due + timer.periodMs - 1) / timer.periodMs * timer.periodMs;
            wake = scheduleLocked(timerId, timer, due);
        }
    }
    if (wake)
        sleep_.wake();
    return true;
}

void TimerFactory::cancelTimer(uint64_t timerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = timers_.find(timerId);
    if (found == timers_.end())
        return;
    // The heap entry points into timers_, so it has to go before the timer is erased.
    if (found->second.slot != kNotScheduled)
        unscheduleLocked(found->second);
    timers_.erase(found);
}

bool TimerFactory::takeDue(uint64_t now, uint64_t* timerId, ITimerObserver** observer) {
    if (schedule_.empty() || schedule_.front().dueMs > now)
        return false;
    const uint64_t id = schedule_.front().id;
    Timer& timer = *schedule_.front().timer;
    *timerId = id;
    *observer = timer.observer;
    // Taken while mutex_ is held, so a cancelTimer on another thread, followed by its owner's
    // release, cannot free the observer before the call. The caller gives it back with Release.
    timer.observer->AddRef();
    // With dueMs 100 and periodMs 10, a tick taken at 104 sets the next to 110, while one taken at
    // 135 sets 136 and later ticks count from there.
    if (timer.kind == Kind::kPeriodic) {
        // A late tick is not repeated: the next one is a period after now at the earliest.
        timer.dueMs = std::max(timer.dueMs + timer.periodMs, now + 1);
        // The heap compares the entry's own copy of the deadline. It only grew and sits at the
        // root, so sifting down is enough.
        schedule_.front().dueMs = timer.dueMs;
        siftDownLocked(0);
        return true;
    }
    unscheduleLocked(timer);
    // A one-shot id is unknown by the time its callback runs; a deadline timer stays in timers_
    // for armDeadline.
    if (timer.kind == Kind::kOneShot)
        timers_.erase(id);
    return true;
}

size_t TimerFactory::runDueTimers() {
    // Read once for the whole pass: timers that fall due while callbacks run wait for the next
    // pass.
    const uint64_t now = tick_->nowMs();
    size_t fired = 0;
    // A periodic timer is re-armed past `now`, so the pass ends.
    while (true) {
        uint64_t id = 0;
        ITimerObserver* observer = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // running_ is checked before each timer, so a stop from inside a callback ends the
            // pass.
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
            // The callback may have changed the schedule or stopped the factory, so everything is
            // looked at again with a fresh tick.
            continue;
        }
        uint64_t timeoutMs = WakeableSleep::kForever;
        sleepUntilMs_ = UINT64_MAX;
        if (!schedule_.empty()) {
            // Cannot wrap: takeDue found nothing due under this same lock, so the front deadline
            // is after now. One 5000000 ms away sleeps 3600000 first, then the rest.
            timeoutMs = std::min<uint64_t>(schedule_.front().dueMs - now, kMaxSleepMs);
            sleepUntilMs_ = now + timeoutMs;
        }
        const uint64_t untilMs = sleepUntilMs_;
        sleeping_ = true;
        // Read before the unlock, so a wake for a change made after it makes the sleep return at
        // once.
        const uint32_t ticket = sleep_.ticket();
        lock.unlock();
        // The system tick is the monotonic clock: its deadlines are slept to the start of their
        // millisecond, not for whole milliseconds from a reading, so timers due at one tick in
        // several processes (sessions and their peers) fire together, and on time.
        if (systemClock_ && timeoutMs != WakeableSleep::kForever)
            sleep_.sleepUntil(ticket, untilMs);
        else
            sleep_.sleep(ticket, timeoutMs);
        lock.lock();
        // A sleep that timed out leaves the flag set, and later calls would then send needless
        // wakes.
        sleeping_ = false;
    }
}

} // namespace orvo
