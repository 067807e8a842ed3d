/*
 * Exercises a task that runs posted jobs on one worker thread: their order, stopping from outside
 * and from within a job, restarting, and the fate of jobs that never run. Jobs report back to the
 * test thread through events and atomics. A counter captured in a job's closure shows when that
 * closure is destroyed, whether or not it ran.
 */
#include "platform/netkit/CommandTask.h"
#include "platform/thread/Event.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

constexpr int kWaitMs = 5000;

// Counts how many of its copies were destroyed, run or not.
struct DropCounter {
    explicit DropCounter(std::shared_ptr<std::atomic<int>> c) : count(std::move(c)) {}
    // Moving empties the source, so one job counts once however often its closure is moved.
    // Declaring this constructor also rules out copying, which makes a lambda that holds a guard
    // move-only.
    DropCounter(DropCounter&& other) noexcept : count(std::move(other.count)) {}
    ~DropCounter() {
        if (count)
            ++*count;
    }
    std::shared_ptr<std::atomic<int>> count;
};

} // namespace

TEST(CommandTask, RunsJobsInPostOrderOnOneNamedThread) {
    CommandTask task("http_post_task");
    ASSERT_TRUE(task.start());
    EXPECT_FALSE(task.start());
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> allOnWorker{true};
    // Linux allows 15 characters and a terminator for a thread name; "http_post_task" has 14, so
    // it comes back whole.
    char osName[16] = {};
    for (int i = 0; i < 500; ++i)
        task.post([&, i] {
            if (!task.isCurrent())
                allOnWorker = false;
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        });
    Event done(false, false);
    // Posted last, so with jobs run in order its signal means the 500 before it have finished.
    task.post([&] {
        pthread_getname_np(pthread_self(), osName, sizeof(osName));
        done.Set();
    });
    ASSERT_TRUE(done.Wait(kWaitMs));
    EXPECT_TRUE(allOnWorker);
    EXPECT_FALSE(task.isCurrent());
    EXPECT_EQ(std::string(osName), "http_post_task");
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(CommandTask, StopFinishesTheRunningJobAndDropsTheRest) {
    CommandTask task("stop_test");
    ASSERT_TRUE(task.start());
    Event started(true, false);
    Event release(true, false);
    std::atomic<bool> runningJobFinished{false};
    std::atomic<int> laterJobsRun{0};
    auto destroyed = std::make_shared<std::atomic<int>>(0);

    task.post([&] {
        started.Set();
        // Keeps the worker inside this job so that the ten posted next stay queued.
        release.Wait(kWaitMs);
        runningJobFinished = true;
    });
    for (int i = 0; i < 10; ++i)
        task.post([&, guard = DropCounter(destroyed)] { ++laterJobsRun; });
    ASSERT_TRUE(started.Wait(kWaitMs));

    std::atomic<bool> stopReturned{false};
    // stop waits for the running job, so it needs a thread of its own: this one must stay free to
    // set release.
    std::thread stopper([&] {
        task.stop();
        stopReturned = true;
    });
    // The queued jobs are destroyed by stop while the first one still runs.
    waitUntil([&] { return *destroyed >= 10; }, std::chrono::seconds(5));
    EXPECT_EQ(*destroyed, 10);
    EXPECT_FALSE(stopReturned);
    release.Set();
    stopper.join();
    EXPECT_TRUE(runningJobFinished);
    EXPECT_EQ(laterJobsRun, 0);
    EXPECT_FALSE(task.isRunning());
}

TEST(CommandTask, JobsPostedWhenNotRunningAreDestroyedUnrun) {
    auto destroyed = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> runs{0};
    CommandTask task("idle_task");
    task.post([&, guard = DropCounter(destroyed)] { ++runs; });
    ASSERT_TRUE(task.start());
    task.stop();
    task.stop();  // a second stop is harmless
    task.post([&, guard = DropCounter(destroyed)] { ++runs; });
    EXPECT_EQ(runs, 0);
    // One drop is the job posted before start, the other the job posted after stop.
    EXPECT_EQ(*destroyed, 2);
}

TEST(CommandTask, AJobMayStopItsOwnTask) {
    Event done(false, false);
    {
        CommandTask task("self_stop");
        ASSERT_TRUE(task.start());
        task.post([&] {
            // The worker cannot join itself, so stop has to return here without waiting for the
            // thread to end.
            task.stop();
            done.Set();
        });
        ASSERT_TRUE(done.Wait(kWaitMs));
    }  // the destructor joins the worker that ended by itself
}

TEST(CommandTask, CanBeStartedAgainAfterStop) {
    CommandTask task("restart");
    ASSERT_TRUE(task.start());
    task.stop();
    ASSERT_TRUE(task.start());
    Event ran(false, false);
    task.post([&] { ran.Set(); });
    EXPECT_TRUE(ran.Wait(kWaitMs));
}
