/*
 * Runs posted tasks one at a time on an owned thread, in order of due time. Posting pushes onto a
 * heap under mutex_ and wakes the loop in run(), which sleeps until the front task is due and runs
 * it unlocked. Stop() discards what is queued, and a stopped thread can be started again.
 */
#include "platform/thread/Thread.h"

#include "platform/thread/TimeUtils.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <pthread.h>

namespace orvo {

namespace {

thread_local Thread* tCurrentThread = nullptr;

} // namespace

Thread::Thread() = default;

Thread::~Thread() {
    Stop();
    if (!thread_.joinable())
        return;
    if (IsCurrent())
        thread_.detach();  // destroyed by its own last task
    else
        thread_.join();
}

bool Thread::runsLater(const Pending& a, const Pending& b) {
    // The standard heap puts the greatest element first, so "later" ranks lower here and the
    // earliest task reaches the front. Equal due times fall back to posting order: orders 7 and 8,
    // both due at 500, run as 7, then 8.
    if (a.dueMs != b.dueMs)
        return a.dueMs > b.dueMs;
    return a.order > b.order;
}

bool Thread::SetName(const std::string& name, const void* namingObject) {
    std::lock_guard<std::mutex> lock(mutex_);
    // run() reads the name once at its start, so a change is refused while running.
    if (running_)
        return false;
    name_ = name;
    if (namingObject) {
        char address[32];
        std::snprintf(address, sizeof(address), " 0x%" PRIxPTR, reinterpret_cast<uintptr_t>(namingObject));
        name_ += address;
    }
    return true;
}

std::string Thread::name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

bool Thread::Start() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_)
        return false;
    if (thread_.joinable()) {
        // A loop stopped from its own task still has to take the mutex to leave.
        std::thread finished = std::move(thread_);
        lock.unlock();
        finished.join();
        lock.lock();
        // The mutex was free during the join, so another caller may have started the thread
        // meanwhile.
        if (running_ || thread_.joinable())
            return false;
    }
    quitting_ = false;
    try {
        // The new thread blocks on mutex_ in name() until this call releases it, so its loop
        // begins after running_ is set.
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    running_ = true;
    return true;
}

void Thread::Stop() {
    std::vector<Pending> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return;
        running_ = false;
        quitting_ = true;
        dropped.swap(queue_);
        wake_.notify_all();
    }
    dropped.clear();  // destroy closures outside the lock: they may wake invokers
    // A thread can't join itself; when a task calls Stop(), the handle stays joinable for a later
    // Start() or the destructor.
    if (!IsCurrent() && thread_.joinable())
        thread_.join();
}

bool Thread::IsRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool Thread::IsCurrent() const {
    return tCurrentThread == this;
}

Thread* Thread::Current() {
    return tCurrentThread;
}

void Thread::PostTask(std::unique_ptr<QueuedTask> task) {
    enqueue(std::move(task), 0);
}

void Thread::PostDelayedTask(std::unique_ptr<QueuedTask> task, int64_t delayMs) {
    enqueue(std::move(task), std::max<int64_t>(delayMs, 0));
}

void Thread::enqueue(std::unique_ptr<QueuedTask> task, int64_t delayMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_) {
        // The task is destroyed unlocked, because its destructor may wake a waiting caller or run
        // other code that needs this mutex.
        lock.unlock();
        task.reset();
        return;
    }
    queue_.push_back(Pending{TimeMillis() + delayMs, nextOrder_++, std::move(task)});
    std::push_heap(queue_.begin(), queue_.end(), runsLater);
    wake_.notify_one();
}

void Thread::run() {
    tCurrentThread = this;
    {
        // Linux limits thread names to 15 characters plus the terminator and rejects longer ones.
        std::string osName = name().substr(0, 15);
        if (!osName.empty())
            pthread_setname_np(pthread_self(), osName.c_str());
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quitting_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        int64_t wait = queue_.front().dueMs - TimeMillis();
        if (wait > 0) {
            // A post or Stop() can end this sleep early, so the loop reads the front again: due at
            // 1500 with the clock at 1200 sleeps up to 300 ms.
            wake_.wait_for(lock, std::chrono::milliseconds(wait));
            continue;
        }
        std::pop_heap(queue_.begin(), queue_.end(), runsLater);
        std::unique_ptr<QueuedTask> task = std::move(queue_.back().task);
        queue_.pop_back();
        // Run and destroy the task unlocked, so it can post to this thread or stop it.
        lock.unlock();
        task->Run();
        task.reset();
        lock.lock();
    }
    tCurrentThread = nullptr;
}

} // namespace orvo
