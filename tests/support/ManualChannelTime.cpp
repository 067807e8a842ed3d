/*
 * Keeps a clock, a list of delayed tasks and a set of live timers that a test drives by hand.
 * Tasks wait in the list until advance() reaches their time and posts them to their threads;
 * timers enter the set when constructed and fire from tick(). One mutex guards both the list and
 * the set, and each timer locks its owner's mutex, so the owner must outlive its timers.
 */
#include "tests/support/ManualChannelTime.h"

#include "platform/thread/Thread.h"

#include <algorithm>

namespace orvo {

class ManualChannelTime::ManualTimer : public IChannelTime::Timer {
public:
    ManualTimer(ManualChannelTime* owner, TimerTag tag, std::function<void()> onTick)
        : owner_(owner), tag_(tag), onTick_(std::move(onTick)) {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        owner_->timers_.insert(this);
    }
    ~ManualTimer() override {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        owner_->timers_.erase(this);
    }

    TimerTag tag() const override { return tag_; }
    bool start() override {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        running_ = true;
        return true;
    }
    void stop() override {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        running_ = false;
    }

    // Called with the owner's mutex held.
    bool runningLocked() const { return running_; }
    // Runs with the owner's mutex held, which is not recursive: onTick_ must not start, stop or
    // destroy a timer of this owner, nor call advance().
    void tickLocked() { onTick_(); }

private:
    ManualChannelTime* const owner_;
    const TimerTag tag_;
    std::function<void()> onTick_;
    bool running_ = false;
};

void ManualChannelTime::postDelayed(Thread* thread, int ms, std::function<void()> task) {
    ++delayedPosts_;
    if (atOnce_.load()) {
        // The clock jumps by the whole delay, so the task sees the time it asked for. A task
        // without a thread is dropped, but its delay still counts.
        now_.fetch_add(ms);
        if (thread)
            thread->PostTask(std::move(task));
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    delayed_.push_back({now_.load() + ms, thread, std::move(task)});
}

void ManualChannelTime::advance(int64_t ms) {
    std::vector<DelayedTask> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moved under the mutex, so a concurrent post that queues its task computes the due time
        // wholly before or after this step. From 1000000, a task posted with 500 ms is due at
        // 1000500, and advance(500) includes it.
        const int64_t now = now_.fetch_add(ms) + ms;
        // Stable: tasks of the same time keep their post order.
        auto firstLater = std::stable_partition(
            delayed_.begin(), delayed_.end(),
            [now](const DelayedTask& task) { return task.dueMs <= now; });
        due.assign(std::make_move_iterator(delayed_.begin()),
                   std::make_move_iterator(firstLater));
        delayed_.erase(delayed_.begin(), firstLater);
    }
    // Tasks posted with delays of 300 and then 100 leave in the order 100, 300; equal times keep
    // their post order. The mutex is already released, so the posted tasks can post further
    // delayed ones.
    std::stable_sort(due.begin(), due.end(), [](const DelayedTask& a, const DelayedTask& b) {
        return a.dueMs < b.dueMs;
    });
    for (DelayedTask& task : due)
        if (task.thread)
            task.thread->PostTask(std::move(task.task));
}

size_t ManualChannelTime::delayedWaiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delayed_.size();
}

// The interval is ignored, since only tick() fires the timer, and a new timer does not tick until
// start() is called.
std::unique_ptr<IChannelTime::Timer> ManualChannelTime::makeTimer(TimerTag tag, int /*intervalMs*/,
                                                                  std::function<void()> onTick) {
    return std::make_unique<ManualTimer>(this, tag, std::move(onTick));
}

int ManualChannelTime::tick(TimerTag tag) {
    std::lock_guard<std::mutex> lock(mutex_);
    int ticked = 0;
    for (ManualTimer* timer : timers_) {
        if (timer->tag() == tag && timer->runningLocked()) {
            timer->tickLocked();
            ++ticked;
        }
    }
    return ticked;
}

bool ManualChannelTime::isRunning(TimerTag tag) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ManualTimer* timer : timers_)
        if (timer->tag() == tag && timer->runningLocked())
            return true;
    return false;
}

} // namespace orvo
