#pragma once

#include "platform/thread/TickSource.h"
#include "platform/thread/TimerObserver.h"
#include "platform/thread/WakeableSleep.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orvo {

// Periodic, one-shot and deadline timers with 64-bit ids, fired in due order on one timer
// thread, which sleeps until the earliest deadline and is woken only when a new deadline comes
// before the one it sleeps towards. With driveByHand the thread is not started and the owner
// fires due timers with runDueTimers (tests do, with a manual tick).
// Thread contract: every method may be called from any thread, also from inside onTimer.
class TimerFactory {
public:
    // `tick` null means the system clock; it must outlive the factory. `threadName` (the OS
    // keeps 15 bytes) names the timer thread; empty leaves the process's name.
    explicit TimerFactory(ITickSource* tick = nullptr, bool driveByHand = false,
                          std::string threadName = std::string());
    ~TimerFactory();
    TimerFactory(const TimerFactory&) = delete;
    TimerFactory& operator=(const TimerFactory&) = delete;

    // Starts the timer thread (nothing to start when driven by hand); false when already running.
    bool start();
    // Cancels every timer and joins the thread; a callback running meanwhile finishes first.
    // From inside a callback it does not join, and the factory must outlive that callback.
    void stop();
    bool isRunning() const;
    // True on the factory's own timer thread (inside a callback).
    bool isTimerThread() const;

    // Calls `observer` every `periodMs` (at least 1), first after one period; returns the id,
    // or 0 when not running or `observer` is null.
    uint64_t setupPeriodicTimer(ITimerObserver* observer, uint64_t periodMs);
    // Calls `observer` once after `delayMs` (0: at the next pass); id or 0 as above.
    uint64_t setupOneShotTimer(ITimerObserver* observer, uint64_t delayMs);
    // Calls `observer` once at the tick `dueMs` (at the next pass when that has passed); the
    // timer stays registered after it fires, unarmed, until armDeadline arms it again or
    // cancelTimer removes it. Id or 0 as above.
    uint64_t setupDeadlineTimer(ITimerObserver* observer, uint64_t dueMs);
    // Arms the deadline timer `timerId` again, or moves it while armed, to fire once at `dueMs`;
    // a store and no wake-up unless it becomes the earliest deadline. False for an id that is
    // not a deadline timer (cancelled, unknown).
    bool armDeadline(uint64_t timerId, uint64_t dueMs);
    // Takes the periodic timer `timerId` out of the schedule while its owner has nothing for it
    // to do; it keeps its ticks' phase. False for an id that is not a periodic timer.
    bool pausePeriodic(uint64_t timerId);
    // Puts a paused periodic timer back at the first of its ticks at or after now, as if it had
    // run all along; nothing for one that runs. False for an id that is not a periodic timer.
    bool resumePeriodic(uint64_t timerId);
    // No callback of the timer starts after this returns; one that has already started may
    // still be running (it holds its reference on the observer). Unknown ids are ignored.
    void cancelTimer(uint64_t timerId);

    // Fires every timer that is due now on the calling thread; returns how many fired.
    size_t runDueTimers();
    ITickSource* tick() const { return tick_; }

private:
    enum class Kind { kPeriodic, kOneShot, kDeadline };
    static constexpr size_t kNotScheduled = SIZE_MAX;
    struct Timer {
        ITimerObserver* observer;
        uint64_t dueMs;     // while scheduled; a paused periodic timer's next tick
        uint64_t periodMs;  // periodic timers only
        Kind kind;
        // Its place in schedule_; kNotScheduled for a fired deadline timer or a paused periodic
        // timer.
        size_t slot = kNotScheduled;
    };
    // The schedule is a binary min-heap in one vector, ordered by (dueMs, id): a re-arm moves
    // an entry within it and allocates nothing (sessions re-arm on every run).
    struct Entry {
        uint64_t dueMs;
        uint64_t id;
        Timer* timer;
    };

    uint64_t setup(ITimerObserver* observer, uint64_t dueMs, uint64_t periodMs, Kind kind);
    // Puts `timer` (of `id`) into the schedule at `dueMs`, or moves it there; true when the
    // sleeping timer thread must be woken because it sleeps past `dueMs`.
    bool scheduleLocked(uint64_t id, Timer& timer, uint64_t dueMs);
    void unscheduleLocked(Timer& timer);
    // The heap's steps; each keeps every timer's slot in step with its entry.
    void placeLocked(size_t slot, const Entry& entry);
    void siftUpLocked(size_t slot);
    void siftDownLocked(size_t slot);
    // Takes the earliest due timer out of the schedule (re-arming a periodic one) and a
    // reference on its observer; false when nothing is due.
    bool takeDue(uint64_t now, uint64_t* timerId, ITimerObserver** observer);
    void run();

    ITickSource* const tick_;
    const bool systemClock_;  // tick_ reads the monotonic clock the sleep can wait on
    const bool driveByHand_;
    const std::string threadName_;
    mutable std::mutex mutex_;
    WakeableSleep sleep_;
    bool sleeping_ = false;      // the timer thread sleeps, towards sleepUntilMs_
    uint64_t sleepUntilMs_ = 0;  // UINT64_MAX: with nothing scheduled
    std::unordered_map<uint64_t, Timer> timers_;  // node-based: the entries' pointers stay valid
    std::vector<Entry> schedule_;
    uint64_t nextId_ = 1;
    bool running_ = false;
    std::thread thread_;
};

} // namespace orvo
