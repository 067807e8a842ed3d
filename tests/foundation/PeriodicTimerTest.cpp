/*
 * Exercises a timer whose callbacks run on a thread other than the caller's: repeating and
 * one-shot use, stopping from outside and from inside a callback, and the life of the one thread
 * that many timers share. Callbacks report through a counter or a latch, and the test body blocks
 * on these with a deadline, so a missing callback fails a test instead of hanging it. Whatever a
 * callback captures by reference is declared before its timer and so outlives it. The thread-count
 * tests compare against a baseline taken after a first timer has run.
 */
#include "common/PeriodicTimer.h"
#include "common/SharedTimerThread.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Limit for waits that normally end far sooner. It must also stay well below the 600000 ms
// interval used further down, where it tells an interrupted wait from one that ran its course.
constexpr auto kDeadline = 10s;

// Counts callbacks and lets the test wait for a count with a deadline.
class TickCounter {
public:
    void tick() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        // A set keeps one entry per distinct thread, so its size tells how many threads ran
        // callbacks.
        threads_.insert(std::this_thread::get_id());
        changed_.notify_all();
    }
    bool waitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping, so ticks that came earlier count too. The count
        // is a running total that is not reset: callers ask for a total, not for new ticks. False
        // means the deadline passed.
        return changed_.wait_for(lock, kDeadline, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    // Returns a copy, which the caller can walk without the lock while ticks go on.
    std::set<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    std::set<std::thread::id> threads_;
};

// A latch one thread opens and another waits on.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The latch never closes again, so a wait that begins after open() returns true at once.
        return changed_.wait_for(lock, kDeadline, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

} // namespace

TEST(PeriodicTimerTest, RepeatsOnOneThreadUntilStopped) {
    TickCounter ticks;
    // A plain pointer is enough: the test reads it only after stop() has returned, when no
    // callback can be writing it.
    PeriodicTimer* seen = nullptr;
    PeriodicTimer timer(2, true, [&](PeriodicTimer* t) {
        seen = t;
        ticks.tick();
    });
    EXPECT_FALSE(timer.isRunning());
    ASSERT_TRUE(timer.start());
    ASSERT_TRUE(timer.start());  // already running: no second thread
    EXPECT_TRUE(timer.isRunning());
    ASSERT_TRUE(ticks.waitFor(5));
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    const int stoppedAt = ticks.count();
    EXPECT_EQ(seen, &timer);
    EXPECT_EQ(ticks.threads().size(), 1u);
    EXPECT_EQ(ticks.threads().count(std::this_thread::get_id()), 0u);

    ASSERT_TRUE(timer.start());  // may be started again
    // With stoppedAt at 5 this waits for a total of 7, that is two callbacks from the second run;
    // waiting for 5 would succeed without any.
    ASSERT_TRUE(ticks.waitFor(stoppedAt + 2));
    timer.stop();
}

TEST(PeriodicTimerTest, StopWithoutStartOrTwiceReturnsAtOnce) {
    TickCounter ticks;
    PeriodicTimer timer(1, true, [&](PeriodicTimer*) { ticks.tick(); });
    timer.stop();
    timer.stop();
    ASSERT_TRUE(timer.start());
    ASSERT_TRUE(ticks.waitFor(1));
    timer.stop();
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
}

TEST(PeriodicTimerTest, StopEndsALongWaitWithoutACallback) {
    TickCounter ticks;
    // Ten minutes, so only an interrupted wait lets stop() return within the deadline.
    PeriodicTimer timer(600000, true, [&](PeriodicTimer*) { ticks.tick(); });
    ASSERT_TRUE(timer.start());
    const auto begin = std::chrono::steady_clock::now();
    timer.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kDeadline);
    EXPECT_EQ(ticks.count(), 0);
}

TEST(PeriodicTimerTest, StopFromAnotherThreadWaitsForTheRunningCallback) {
    Gate entered, release;
    std::atomic<int> calls{0};
    std::atomic<bool> callbackDone{false};
    PeriodicTimer timer(1, true, [&](PeriodicTimer*) {
        // The first call sees 0 and goes on to block; a later one would only be counted.
        if (calls++ > 0)
            return;
        entered.open();
        // The wait is bounded, so the callback ends even if the test gives up before opening the
        // gate.
        release.wait();
        callbackDone = true;
    });
    ASSERT_TRUE(timer.start());
    ASSERT_TRUE(entered.wait());
    bool doneWhenStopReturned = false;
    std::thread stopper([&] {
        timer.stop();
        // Sampled right after stop() returns: true only if stop() waited until the callback was
        // through.
        doneWhenStopReturned = callbackDone;
    });
    // Let the callback go on only once the stop is asked, so no second period can begin first.
    ASSERT_TRUE(waitUntil([&] { return !timer.isRunning(); }));
    release.open();
    stopper.join();
    EXPECT_TRUE(doneWhenStopReturned);
    EXPECT_EQ(calls.load(), 1);  // the stop came during the first callback: no second one
}

TEST(PeriodicTimerTest, NoCallbackAfterStopReturns) {
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};
    PeriodicTimer timer(0, true, [&](PeriodicTimer*) {
        ++calls;
        if (stopped)
            ++late;
    });
    for (int round = 0; round < 50; ++round) {
        // Cleared before the start, or the new round's first callbacks would count as late.
        stopped = false;
        ASSERT_TRUE(timer.start());
        const int before = calls;
        // Even rounds stop right after the start, perhaps before any callback; odd rounds wait for
        // one more first, so the stop meets a timer in full swing.
        if (round % 2) {
            ASSERT_TRUE(waitUntil([&] { return calls > before; }));
        }
        timer.stop();
        // Set only once stop() has returned, since a callback still running during stop() is
        // allowed.
        stopped = true;
    }
    EXPECT_EQ(late.load(), 0);
}

TEST(PeriodicTimerTest, OneShotFiresOnceAfterItsIntervalAndCanBeArmedAgain) {
    TickCounter ticks;
    PeriodicTimer timer(30, false, [&](PeriodicTimer*) { ticks.tick(); });
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.start());
    ASSERT_TRUE(ticks.waitFor(1));
    // The timer counts whole milliseconds: its interval may start up to one before `begin`.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 29ms);
    // Polled because the tick wakes the test from inside the callback, before the timer has gone
    // idle.
    ASSERT_TRUE(waitUntil([&] { return !timer.isRunning(); }));
    EXPECT_EQ(ticks.count(), 1);

    ASSERT_TRUE(timer.start());
    ASSERT_TRUE(ticks.waitFor(2));
    timer.stop();
    EXPECT_EQ(ticks.count(), 2);
}

TEST(PeriodicTimerTest, OneShotDestroyedRightAfterFiring) {
    for (int round = 0; round < 30; ++round) {
        Gate fired;
        auto timer = std::make_unique<PeriodicTimer>(0, false, [&](PeriodicTimer*) { fired.open(); });
        ASSERT_TRUE(timer->start());
        ASSERT_TRUE(fired.wait());
        timer.reset();  // its thread may still be leaving the callback
    }
}

TEST(PeriodicTimerTest, CallbackMayStopItsOwnTimer) {
    TickCounter ticks;
    PeriodicTimer timer(1, true, [&](PeriodicTimer* self) {
        ticks.tick();
        // Called on the timer's own thread, stop() cannot wait for the running callback without
        // waiting for itself. The start after it is refused while that callback is still on the
        // stack.
        self->stop();
        EXPECT_FALSE(self->start());
    });
    ASSERT_TRUE(timer.start());
    ASSERT_TRUE(ticks.waitFor(1));
    ASSERT_TRUE(waitUntil([&] { return !timer.isRunning(); }));
    // Called from outside, this waits for the callback to return, so the start below is not
    // refused.
    timer.stop();
    EXPECT_EQ(ticks.count(), 1);
    ASSERT_TRUE(timer.start());  // and the owner can start it again
    ASSERT_TRUE(ticks.waitFor(2));
}

TEST(PeriodicTimerTest, DestructionReleasesTheCallbackStateOnce) {
    auto state = std::make_shared<int>(0);
    {
        PeriodicTimer timer(1, true, [state](PeriodicTimer*) { ++*state; });
        // One owner is the local pointer, the other the copy held in the timer's callback.
        EXPECT_EQ(state.use_count(), 2);
        ASSERT_TRUE(timer.start());
        ASSERT_TRUE(waitUntil([&] { return timer.isRunning(); }));
    }
    EXPECT_EQ(state.use_count(), 1);
}

TEST(PeriodicTimerTest, ManyTimersShareOneThreadThatEndsWithTheLastOne) {
    // A timer that ran once first, so that threads a first thread start brings along (a
    // sanitizer's) are counted in the baseline.
    {
        TickCounter warmUp;
        PeriodicTimer timer(1, true, [&](PeriodicTimer*) { warmUp.tick(); });
        ASSERT_TRUE(timer.start());
        ASSERT_TRUE(warmUp.waitFor(1));
    }
    const int before = ProcessUsage::sample().threads;
    std::vector<std::unique_ptr<TickCounter>> counters;
    // Declared after the counters, so the timers go first and no tick reaches a destroyed counter.
    std::vector<std::unique_ptr<PeriodicTimer>> timers;
    for (int i = 0; i < 20; ++i) {
        counters.push_back(std::make_unique<TickCounter>());
        // The counter itself stays put when the vector grows, so the callback can hold its plain
        // address.
        TickCounter* ticks = counters.back().get();
        timers.push_back(
            std::make_unique<PeriodicTimer>(5, true, [ticks](PeriodicTimer*) { ticks->tick(); }));
        ASSERT_TRUE(timers.back()->start());
    }
    EXPECT_EQ(ProcessUsage::sample().threads, before + 1);
    std::set<std::thread::id> threads;
    for (const auto& ticks : counters) {
        ASSERT_TRUE(ticks->waitFor(3));
        const std::set<std::thread::id> own = ticks->threads();
        threads.insert(own.begin(), own.end());
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    // Stops the first 19 of 20 timers; the last one alone must keep the thread alive.
    for (size_t i = 0; i + 1 < timers.size(); ++i)
        timers[i]->stop();
    EXPECT_EQ(ProcessUsage::sample().threads, before + 1);
    timers.back()->stop();
    // Polled, as the thread may still be on its way out when stop() returns.
    EXPECT_TRUE(waitUntil([&] { return ProcessUsage::sample().threads == before; }));
}

// An engine keeps the thread, so that the timers of one join after another find it running.
TEST(PeriodicTimerTest, AKeptTimerThreadOutlivesItsTimersAndEndsWithTheLastOfBoth) {
    {
        TickCounter warmUp;
        PeriodicTimer timer(1, true, [&](PeriodicTimer*) { warmUp.tick(); });
        ASSERT_TRUE(timer.start());
        ASSERT_TRUE(warmUp.waitFor(1));
    }
    const int before = ProcessUsage::sample().threads;
    SharedTimerThread& shared = *SharedTimerThread::instance();
    // Brings the thread up with no timer started, hence the one extra thread expected next.
    ASSERT_TRUE(shared.keep());
    EXPECT_EQ(ProcessUsage::sample().threads, before + 1);
    // One timer after another, each stopped before the next starts: one thread serves both.
    std::set<std::thread::id> threads;
    for (int round = 0; round < 2; ++round) {
        TickCounter ticks;
        PeriodicTimer timer(1, false, [&](PeriodicTimer*) { ticks.tick(); });
        ASSERT_TRUE(timer.start());
        ASSERT_TRUE(ticks.waitFor(1));
        timer.stop();
        EXPECT_EQ(ProcessUsage::sample().threads, before + 1) << round;
        const std::set<std::thread::id> own = ticks.threads();
        threads.insert(own.begin(), own.end());
    }
    EXPECT_EQ(threads.size(), 1u);
    // Let go while a timer runs: the thread ends with that timer.
    TickCounter ticks;
    PeriodicTimer timer(2, true, [&](PeriodicTimer*) { ticks.tick(); });
    ASSERT_TRUE(timer.start());
    shared.letGo();
    // Counts from the present total, so two more ticks must arrive after the thread was let go.
    ASSERT_TRUE(ticks.waitFor(ticks.count() + 2));
    EXPECT_EQ(ProcessUsage::sample().threads, before + 1);
    timer.stop();
    EXPECT_TRUE(waitUntil([&] { return ProcessUsage::sample().threads == before; }));
}
