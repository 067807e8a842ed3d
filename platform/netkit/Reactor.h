#pragma once

#include "platform/thread/TickSource.h"
#include "platform/thread/TimerFactory.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo {

// The kit reactor: socket I/O on N I/O threads ("orvo_net_io") and the kit timers on one timer
// thread ("orvo_net_timer").
// Each I/O thread runs an I/O context of its own and sessions are spread over them in turn:
// a thread woken by a datagram runs its handler and waits for the next one itself, instead of
// waking a second thread to take over the wait, and a session's handlers run one at a time.
// Sessions made on a reactor must be deleted before it.
// Thread contract: every method may be called from any thread; stop and the destructor never
// from one of the reactor's own threads.
class Reactor {
public:
    struct Options {
        unsigned ioThreads = 1;
        ITickSource* tick = nullptr;  // null: the system clock; must outlive the reactor
        bool timersByHand = false;    // no timer thread: the owner calls runDueTimers
    };

    explicit Reactor(const Options& options);
    ~Reactor();
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    // Starts the I/O threads and the timer thread; false when already started or ioThreads is 0.
    bool start();
    // Cancels the timers, stops the I/O threads and joins them; pending handlers are dropped.
    void stop();
    bool isRunning() const;

    // Timers as in TimerFactory; the callbacks run on the reactor's timer thread.
    uint64_t setupPeriodicTimer(ITimerObserver* observer, uint64_t periodMs);
    uint64_t setupOneShotTimer(ITimerObserver* observer, uint64_t delayMs);
    uint64_t setupDeadlineTimer(ITimerObserver* observer, uint64_t dueMs);
    bool armDeadline(uint64_t timerId, uint64_t dueMs);
    bool pausePeriodic(uint64_t timerId);
    bool resumePeriodic(uint64_t timerId);
    void cancelTimer(uint64_t timerId);
    // Fires the due timers on the calling thread (for timersByHand).
    size_t runDueTimers();

    // The reactor's clock; sessions take their time from it.
    ITickSource* tick() const { return timers_.tick(); }
    // The I/O context a new session runs on: each call the next I/O thread's, in turn.
    asio::io_context& ioContext();

private:
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    const unsigned ioThreads_;
    // One context per I/O thread, made at construction so that ioContext never waits.
    std::vector<std::unique_ptr<asio::io_context>> contexts_;
    std::atomic<unsigned> nextContext_{0};
    TimerFactory timers_;
    mutable std::mutex mutex_;
    std::vector<WorkGuard> work_;  // empty while stopped
    std::vector<std::thread> threads_;
};

} // namespace orvo
