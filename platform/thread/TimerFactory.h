#pragma once

#include "platform/thread/TickSource.h"
#include "platform/thread/TimerObserver.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace orvo {

// Periodic, one-shot and deadline timers with 64-bit ids, fired in due order on one timer
// thread, which sleeps until the earliest deadline and is woken only when a new deadline comes
// before it. With driveByHand the thread is not started and the owner fires due timers with
// runDueTimers (tests do, with a manual tick).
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
    using Schedule = std::set<std::pair<uint64_t, uint64_t>>;  // (dueMs, id)
    struct Timer {
        ITimerObserver* observer;
        uint64_t dueMs;     // kUnarmed for a deadline timer that has fired
        uint64_t periodMs;  // periodic timers only
        Kind kind;
        // A fired deadline timer's or a paused periodic timer's schedule entry, kept so that
        // arming it again allocates nothing (sessions re-arm on every run).
        Schedule::node_type parked;
        bool paused = false;  // periodic timers: out of the schedule, dueMs its next tick
    };
    static constexpr uint64_t kUnarmed = UINT64_MAX;

    uint64_t setup(ITimerObserver* observer, uint64_t dueMs, uint64_t periodMs, Kind kind);
    // Puts `timer` (of `id`) into the schedule at `dueMs`, in `entry` when given; true when the
    // sleeping timer thread must wake because the earliest deadline moved forward.
    bool scheduleLocked(uint64_t id, Timer& timer, uint64_t dueMs, Schedule::node_type entry);
    // Takes the earliest due timer out of the schedule (re-arming a periodic one) and a
    // reference on its observer; false when nothing is due.
    bool takeDue(uint64_t now, uint64_t* timerId, ITimerObserver** observer);
    void run();

    ITickSource* const tick_;
    const bool driveByHand_;
    const std::string threadName_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<uint64_t, Timer> timers_;
    Schedule schedule_;
    uint64_t nextId_ = 1;
    bool running_ = false;
    std::thread thread_;
};

} // namespace orvo
