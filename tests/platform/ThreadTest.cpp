/*
 * Covers the task thread, the asynchronous invoker, events and the critical section: task order,
 * delays, blocking calls, stopping, restarting and naming. Tests learn of progress through events
 * set inside posted tasks, and bounded waits turn a lost task into a failed assertion. Where work
 * has to stay queued, a helper first parks the thread in one task, and the test releases it once
 * the situation is set up.
 */
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/Event.h"
#include "platform/thread/Thread.h"
#include "platform/thread/TimeUtils.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <memory>
#include <mutex>
#include <vector>

using namespace orvo;

namespace {

constexpr int kWaitMs = 5000;

// Collects values in the order the tasks add them. Only add takes the lock; the tests read the
// vector directly, after an event has shown that the last add is over.
struct Recorder {
    std::mutex mutex;
    std::vector<int> order;
    void add(int value) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(value);
    }
};

// Keeps the thread busy in one task until `release` is set; false when that task did not
// start in time.
bool occupyUntil(Thread& thread, Event& release) {
    // Shared: the task may still be inside Set when the wait below returns.
    auto running = std::make_shared<Event>(true, false);
    // The task keeps its own share of the running event but only a reference to release, so the
    // caller must keep release alive until the task has ended.
    thread.PostTask([running, &release] {
        running->Set();
        release.Wait(kWaitMs);
    });
    return running->Wait(kWaitMs);
}

} // namespace

TEST(Thread, RunsPostedTasksInOrderOnItsOwnThread) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    Recorder recorder;
    std::atomic<bool> allOnThread{true};
    for (int i = 0; i < 1000; ++i)
        thread.PostTask([&, i] {
            if (!thread.IsCurrent())
                allOnThread = false;
            recorder.add(i);
        });
    // Tasks run in post order, so once the last one sets this event the 1000 before it are done
    // and their results can be read without a lock.
    Event done(false, false);
    thread.PostTask([&] { done.Set(); });
    ASSERT_TRUE(done.Wait(kWaitMs));
    ASSERT_EQ(recorder.order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(recorder.order[i], i);
    EXPECT_TRUE(allOnThread);
    EXPECT_FALSE(thread.IsCurrent());
}

TEST(Thread, DelayedTasksRunByDueTimeThenPostOrder) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    Recorder recorder;
    Event done(false, false);
    const int64_t start = TimeMillis();
    // Posted out of due order on purpose: 60 ms first, then two at 20 ms, and the immediate task
    // last. The result 0, 1, 2, 3 shows that due time decides, and post order settles the two
    // equal delays. The 60 ms task signals the end because it is due last.
    thread.PostDelayedTask([&] { recorder.add(3); done.Set(); }, 60);
    thread.PostDelayedTask([&] { recorder.add(1); }, 20);
    thread.PostDelayedTask([&] { recorder.add(2); }, 20);
    thread.PostTask([&] { recorder.add(0); });
    ASSERT_TRUE(done.Wait(kWaitMs));
    EXPECT_GE(TimeMillis() - start, 60);
    EXPECT_EQ(recorder.order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Thread, InvokeReturnsTheResultAndRunsDirectlyOnTheThread) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.Invoke([&] { return thread.IsCurrent() ? 42 : -1; }), 42);
    // A nested invoke from the thread itself must not deadlock.
    EXPECT_EQ(thread.Invoke([&] { return thread.Invoke([] { return 7; }) + 1; }), 8);
    std::string text = thread.Invoke([] { return std::string("moved"); });
    EXPECT_EQ(text, "moved");
    int calls = 0;
    thread.Invoke([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(Thread, WorkForAStoppedThreadIsDroppedWithoutHanging) {
    Thread thread;
    // The task holds a share of the token, so a use count back at 1 proves that every copy of the
    // closure was destroyed and not left in a queue.
    struct Tracked {
        std::shared_ptr<int> token;
        void operator()() const {}
    };
    auto token = std::make_shared<int>(0);
    thread.PostTask(Tracked{token});  // never started
    EXPECT_EQ(token.use_count(), 1);
    // An invoke that cannot run returns a default value instead of blocking: 0 for an int and, on
    // the next line, an empty string.
    EXPECT_EQ(thread.Invoke([] { return 5; }), 0);
    EXPECT_EQ(thread.Invoke([] { return std::string("x"); }), "");

    ASSERT_TRUE(thread.Start());
    thread.Stop();
    thread.PostTask(Tracked{token});
    thread.PostDelayedTask(Tracked{token}, 10);
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(thread.Invoke([] { return 5; }), 0);
}

TEST(Thread, StopDropsQueuedWorkAndWakesWaitingInvokers) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    Event release(true, false);
    ASSERT_TRUE(occupyUntil(thread, release));
    std::atomic<bool> queuedRan{false};
    thread.PostTask([&] { queuedRan = true; });

    // Starts at -1 so that the expected 0 can only come from the dropped invoke, not from a result
    // that was never written.
    std::atomic<int> invokeResult{-1};
    // The invoke may reach the thread before or after the stop is asked. Either way its closure
    // must not run, so 9 would be wrong and 0 is right in both orders.
    std::thread caller([&] { invokeResult = thread.Invoke([] { return 9; }); });
    std::thread stopper([&] { thread.Stop(); });
    // The stop waits for the running task; let it finish only once stop has been asked.
    EXPECT_TRUE(waitUntil([&] { return !thread.IsRunning(); }));
    release.Set();
    stopper.join();
    caller.join();
    EXPECT_FALSE(queuedRan);
    EXPECT_EQ(invokeResult, 0);
}

TEST(Thread, CanStopFromItsOwnTaskAndRestart) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    Event stopped(false, false);
    thread.PostTask([&] {
        // Stopping from inside a task must not wait for that same task to end, or the event below
        // would never be set.
        thread.Stop();
        stopped.Set();
    });
    ASSERT_TRUE(stopped.Wait(kWaitMs));
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.Invoke([] { return 3; }), 3);
}

TEST(Thread, NameKeepsTheWholeTextAndAppendsTheNamingObject) {
    Thread thread;
    int object = 0;
    ASSERT_TRUE(thread.SetName("OrvoEngineImplThread", &object));
    char expected[64];
    // PRIxPTR prints bare hexadecimal digits, so the 0x comes from the format text.
    std::snprintf(expected, sizeof(expected), "OrvoEngineImplThread 0x%" PRIxPTR,
                  reinterpret_cast<uintptr_t>(&object));
    EXPECT_EQ(thread.name(), expected);
    ASSERT_TRUE(thread.SetName("decompress_thread", nullptr));
    EXPECT_EQ(thread.name(), "decompress_thread");
    ASSERT_TRUE(thread.Start());
    std::string osName = thread.Invoke([] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        return std::string(buffer);
    });
    // Linux keeps 15 characters of a thread name plus the terminator. decompress_thread has 17, so
    // the system name loses its last two while name() above keeps them all.
    EXPECT_EQ(osName, "decompress_thre");
    // Names can be set only before the start; on the running thread the call is refused.
    EXPECT_FALSE(thread.SetName("late", nullptr));
}

TEST(Thread, CurrentNamesTheRunningLoop) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    // The test's own thread runs no Thread loop, hence null.
    EXPECT_EQ(Thread::Current(), nullptr);
    EXPECT_EQ(thread.Invoke([] { return Thread::Current(); }), &thread);
}

TEST(AsyncInvoker, PostsWithoutWaitingAndOwnsTheClosure) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    AsyncInvoker invoker;
    Event done(false, false);
    auto owned = std::make_unique<int>(11);
    std::atomic<int> seen{0};
    // Moving the unique_ptr in makes the closure move-only, so this also requires the invoker to
    // accept a closure that cannot be copied.
    invoker.AsyncInvoke(&thread, [&, owned = std::move(owned)] {
        seen = *owned;
        done.Set();
    });
    ASSERT_TRUE(done.Wait(kWaitMs));
    EXPECT_EQ(seen, 11);
}

TEST(AsyncInvoker, ClosuresQueuedAtDestructionDoNotRun) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    Event release(true, false);
    ASSERT_TRUE(occupyUntil(thread, release));
    std::atomic<bool> ran{false};
    {
        // The invoker goes out of scope while its closure still waits behind the parked task.
        AsyncInvoker invoker;
        invoker.AsyncInvoke(&thread, [&] { ran = true; });
    }
    release.Set();
    // This call queues up after the closure's place, so when it returns the closure would already
    // have run if it were ever going to.
    EXPECT_EQ(thread.Invoke([] { return 1; }), 1);
    EXPECT_FALSE(ran);
}

TEST(AsyncInvoker, ClosureMayDestroyItsOwnInvoker) {
    Thread thread;
    ASSERT_TRUE(thread.Start());
    auto invoker = std::make_unique<AsyncInvoker>();
    Event done(false, false);
    // The invoker is destroyed by the closure it posted, so its destructor must not wait for that
    // closure to finish.
    invoker->AsyncInvoke(&thread, [&] {
        invoker.reset();
        done.Set();
    });
    EXPECT_TRUE(done.Wait(kWaitMs));
}

TEST(Event, AutoResetReleasesOneWaitManualStaysSet) {
    // The first argument chooses manual reset, the second the initial state. The first wait
    // succeeds and uses up the signal, so the second one times out.
    Event automatic(false, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(10));
    Event manual(true, false);
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(Event::kForever));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
}

TEST(CriticalSection, IsRecursive) {
    CriticalSection section;
    // A second entry on the same thread would deadlock a non-recursive lock; getting past both
    // scopes is the whole check.
    CritScope outer(&section);
    CritScope inner(&section);
    SUCCEED();
}
