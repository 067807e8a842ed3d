/*
 * Checks that waitIdle on a key blocks while another thread is between begin and end for that key,
 * yet returns for a different key and for a call the waiting thread itself has open.
 */
#include "transport/CallbackTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace orvo;

TEST(CallbackTracker, WaitIdleWaitsForCallsOnOtherThreadsButNotForItsOwn) {
    CallbackTracker tracker;
    int key = 0;
    int otherKey = 0;
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> finished{false};
    std::thread caller([&] {
        tracker.begin(&key);
        started.set_value();
        release.get_future().wait();
        // Set before end, so a waiter that end lets go must read true; set afterwards, it would
        // race with the waiter's load.
        finished = true;
        tracker.end(&key);
    });
    started.get_future().wait();

    tracker.waitIdle(&otherKey);  // another key: returns at once
    auto waiter = std::async(std::launch::async, [&] {
        tracker.waitIdle(&key);
        return finished.load();
    });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(waiter.get()) << "returned only after the other thread's call ended";
    caller.join();
    tracker.begin(&key);
    tracker.waitIdle(&key);  // this thread's own call does not block it
    tracker.end(&key);
}
