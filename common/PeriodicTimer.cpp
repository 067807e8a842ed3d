#include "common/PeriodicTimer.h"

#include "common/RefCountedBase.h"
#include "common/SharedTimerThread.h"
#include "platform/thread/TimerObserver.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvo {

namespace {
// The timer whose callback the calling thread runs, so that calls from the callback do not wait
// for their own thread.
thread_local const PeriodicTimer* tRunningTimer = nullptr;
} // namespace

// The state the shared timer thread calls into. Each start registers a fresh timer id, so a
// firing the thread took before a stop is recognised as stale and dropped.
class PeriodicTimer::Tick : public ITimerObserver, public RefCountedBase {
public:
    Tick(PeriodicTimer* owner, int intervalMs, bool repeat, Callback callback)
        : owner_(owner),
          interval_(static_cast<uint64_t>(std::max(intervalMs, 0))),
          repeat_(repeat),
          callback_(std::move(callback)) {}

    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }

    bool start() {
        if (tRunningTimer == owner_)
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (timerId_ != 0)
            return true;
        timerId_ = SharedTimerThread::instance()->add(this, interval_);
        return timerId_ != 0;
    }

    void stop() {
        uint64_t timerId;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            timerId = timerId_;
            timerId_ = 0;
            // Asked by the callback: it ends when it returns.
            const std::thread::id self = std::this_thread::get_id();
            idle_.wait(lock, [&] { return runningOn_ == std::thread::id() || runningOn_ == self; });
        }
        if (timerId != 0)
            SharedTimerThread::instance()->remove(timerId);
    }

    bool isRunning() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timerId_ != 0;
    }

    // The owner is going: the callback and what it holds go with it, not with the last
    // reference the timer thread may still hold for a stale firing.
    void dropCallback() {
        Callback callback;
        std::lock_guard<std::mutex> lock(mutex_);
        callback.swap(callback_);
    }

    // The shared timer thread.
    void onTimer(uint64_t timerId) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (timerId != timerId_)
                return;
            runningOn_ = std::this_thread::get_id();
        }
        tRunningTimer = owner_;
        callback_(owner_);
        tRunningTimer = nullptr;
        uint64_t finished = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            runningOn_ = std::thread::id();
            if (timerId == timerId_) {
                if (repeat_) {
                    SharedTimerThread::instance()->rearm(timerId, interval_);
                } else {
                    finished = timerId;
                    timerId_ = 0;
                }
            }
        }
        idle_.notify_all();
        if (finished != 0)
            SharedTimerThread::instance()->remove(finished);
    }

private:
    PeriodicTimer* const owner_;
    const uint64_t interval_;
    const bool repeat_;
    Callback callback_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    uint64_t timerId_ = 0;       // the registered timer while running; 0 while stopped
    std::thread::id runningOn_;  // the thread inside the callback, if any
};

PeriodicTimer::PeriodicTimer(int intervalMs, bool repeat, Callback callback)
    : tick_(RefPtr<Tick>::adopt(new Tick(this, intervalMs, repeat, std::move(callback)))) {}

PeriodicTimer::~PeriodicTimer() {
    stop();
    tick_->dropCallback();
}

bool PeriodicTimer::start() {
    return tick_->start();
}

void PeriodicTimer::stop() {
    tick_->stop();
}

bool PeriodicTimer::isRunning() const {
    return tick_->isRunning();
}

} // namespace orvo
