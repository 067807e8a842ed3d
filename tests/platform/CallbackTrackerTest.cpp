/*
 * Exercises begin, end and waitIdle of the tracker: waitIdle is expected to block while another
 * thread is between begin and end for the same key, and to ignore other keys and calls open on the
 * waiting thread itself. A helper holds one call open on its own thread until released, so the
 * test decides when that call ends. Waits that should block run through std::async, are probed
 * with a short timeout, and after the release report what had finished by the time they returned.
 */
#include "platform/thread/CallbackTracker.h"
#include "platform/thread/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace orvo;

namespace {

// Bounds the helper's event waits in milliseconds, so a lost signal cannot park its thread
// forever.
constexpr int kWaitMs = 5000;

// A call of `key` running on its own thread until released.
class CallOnAnotherThread {
public:
    CallOnAnotherThread(CallbackTracker& tracker, const void* key)
        : thread_([this, &tracker, key] {
              tracker.begin(key);
              started_.Set();
              release_.Wait(kWaitMs);
              // Set before end, so that a waitIdle woken by end already reads true; in the other
              // order a correct waiter could still see false.
              finished_ = true;
              tracker.end(key);
          }) {
        // Holds the constructor back until begin has run, so that a waitIdle issued next by the
        // test meets an open call.
        started_.Wait(kWaitMs);
    }
    ~CallOnAnotherThread() {
        // Without this, join would sit out the whole wait limit whenever a test ends early without
        // releasing the call.
        release();
        thread_.join();
    }
    void release() { release_.Set(); }
    bool finished() const { return finished_; }

private:
    Event started_{true, false};
    Event release_{true, false};
    std::atomic<bool> finished_{false};
    // Declared last because members are initialised in declaration order: the thread body uses the
    // events and the flag as soon as it starts.
    std::thread thread_;
};

// True when the waiter has not returned within 20 ms. That only shows it blocked for so long; the
// tests complete the proof by checking its result after the release.
bool stillWaiting(std::future<bool>& waiter) {
    return waiter.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout;
}

} // namespace

TEST(CallbackTracker, WaitIdleWaitsForCallsOnOtherThreadsButNotForItsOwn) {
    CallbackTracker tracker;
    int key = 0;
    int otherKey = 0;
    CallOnAnotherThread call(tracker, &key);

    tracker.waitIdle(&otherKey);  // another key: returns at once
    auto waiter = std::async(std::launch::async, [&] {
        tracker.waitIdle(&key);
        return call.finished();
    });
    EXPECT_TRUE(stillWaiting(waiter));
    call.release();
    EXPECT_TRUE(waiter.get()) << "returned only after the other thread's call ended";
    tracker.begin(&key);
    tracker.waitIdle(&key);  // this thread's own call does not block it
    tracker.end(&key);
}

TEST(CallbackTracker, AWaitFromInsideOwnNestedCallsStillWaitsForOtherThreads) {
    CallbackTracker tracker;
    int key = 0;
    CallOnAnotherThread call(tracker, &key);
    auto waiter = std::async(std::launch::async, [&] {
        tracker.begin(&key);
        tracker.begin(&key);  // an observer call made from inside another
        tracker.waitIdle(&key);
        const bool otherEnded = call.finished();
        tracker.end(&key);
        tracker.end(&key);
        return otherEnded;
    });
    EXPECT_TRUE(stillWaiting(waiter));
    call.release();
    EXPECT_TRUE(waiter.get());
    tracker.waitIdle(&key);  // every call has ended
}

TEST(CallbackTracker, WaitIdleWaitsUntilTheLastOfSeveralCallsEnds) {
    CallbackTracker tracker;
    int key = 0;
    CallOnAnotherThread first(tracker, &key);
    CallOnAnotherThread second(tracker, &key);
    auto waiter = std::async(std::launch::async, [&] {
        tracker.waitIdle(&key);
        return first.finished() && second.finished();
    });
    first.release();
    EXPECT_TRUE(stillWaiting(waiter)) << "the second call is still running";
    second.release();
    EXPECT_TRUE(waiter.get());
}

// Many callers and detachers at once; run under ThreadSanitizer, it shows the tracker's own
// state is guarded and that a detached key sees no call after waitIdle returns.
TEST(CallbackTracker, ConcurrentCallsAndDetachesKeepTheBarrier) {
    CallbackTracker tracker;
    std::mutex ownerLock;
    const void* attached = &tracker;
    std::atomic<int> callsAfterDetach{0};
    std::atomic<bool> detached{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const void* key;
                {
                    std::lock_guard<std::mutex> lock(ownerLock);
                    key = attached;
                    if (!key)
                        return;
                    // begin runs under the owner's lock while the key is still attached. A caller
                    // therefore either registers before the detach and is waited for, or reads
                    // null and leaves. Outside the lock, a call could begin after waitIdle had
                    // returned.
                    tracker.begin(key);
                }
                if (detached)
                    ++callsAfterDetach;
                tracker.end(key);
            }
        });
    }
    std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(ownerLock);
        attached = nullptr;
    }
    tracker.waitIdle(&tracker);
    // Raised only after waitIdle returns, so a caller that sees it between begin and end has
    // slipped past the barrier.
    detached = true;
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(callsAfterDetach.load(), 0);
}
