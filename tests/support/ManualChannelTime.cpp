#include "tests/support/ManualChannelTime.h"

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
    void tickLocked() { onTick_(); }

private:
    ManualChannelTime* const owner_;
    const TimerTag tag_;
    std::function<void()> onTick_;
    bool running_ = false;
};

void ManualChannelTime::pause(int ms) {
    ++pauses_;
    advance(ms);
}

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
