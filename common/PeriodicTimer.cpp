#include "common/PeriodicTimer.h"

#include <system_error>

namespace orvo {

namespace {
// The timer whose callback the calling thread runs, so that calls from the callback do not wait
// for their own thread.
thread_local const PeriodicTimer* tRunningTimer = nullptr;
} // namespace

PeriodicTimer::PeriodicTimer(int intervalMs, bool repeat, Callback callback)
    : interval_(intervalMs), repeat_(repeat), callback_(std::move(callback)) {}

PeriodicTimer::~PeriodicTimer() {
    stop();
}

bool PeriodicTimer::start() {
    if (tRunningTimer == this)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ && !stopRequest_)
            return true;
    }
    // A one-shot that has fired, or a thread asked to end by its own callback.
    if (thread_.joinable())
        thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
        stopRequest_ = false;
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        return false;
    }
    return true;
}

void PeriodicTimer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_)
            stopRequest_ = true;
    }
    wakeup_.notify_all();
    if (tRunningTimer == this)
        return;  // asked by the callback: the thread ends when it returns
    if (thread_.joinable())
        thread_.join();
}

bool PeriodicTimer::isRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && !stopRequest_;
}

void PeriodicTimer::run() {
    tRunningTimer = this;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // The flag is read under the mutex on every wake-up; spurious wake-ups wait on.
        if (wakeup_.wait_for(lock, interval_, [this] { return stopRequest_; }))
            break;
        lock.unlock();
        callback_(this);
        lock.lock();
        if (!repeat_ || stopRequest_)
            break;
    }
    running_ = false;
    tRunningTimer = nullptr;
}

} // namespace orvo
