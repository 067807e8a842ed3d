#include "room/channel/LeaveSequence.h"

#include "room/IChannelTime.h"
#include "room/channel/IChannelCore.h"

#include <cassert>
#include <memory>

namespace orvo {
namespace {

// The delayed tail of a leave. Destroyed without running (its thread stopped), it lets the
// sequence drop the work queued behind it, which would otherwise keep the channel alive.
class LeaveTail {
public:
    LeaveTail(std::function<void()> keepAlive, std::function<void()> run,
              std::function<void()> abandon)
        : keepAlive_(std::move(keepAlive)), run_(std::move(run)), abandon_(std::move(abandon)) {}
    ~LeaveTail() {
        if (!ran_)
            abandon_();
    }
    void operator()() {
        ran_ = true;
        run_();
    }

private:
    std::function<void()> keepAlive_;  // released last, after abandon_
    std::function<void()> run_;
    std::function<void()> abandon_;
    bool ran_ = false;
};

} // namespace

void LeaveSequence::startLeavePause(std::function<void()> tail, std::function<void()> keepAlive) {
    assert(core_.onEngineThread() && !pausing_.load());
    pausing_.store(true);
    auto task = std::make_shared<LeaveTail>(
        std::move(keepAlive), [this, tail = std::move(tail)] { finishLeavePause(tail); },
        [this] { abandonLeavePause(); });
    core_.postDelayed(kLeavePauseMs, [task] { (*task)(); });
}

void LeaveSequence::runOrQueue(std::function<void()> body) {
    assert(core_.onEngineThread());
    if (pausing_)
        bodies_.push_back(std::move(body));
    else
        body();
}

void LeaveSequence::runUnlessPausing(std::function<void()> body) {
    assert(core_.onEngineThread());
    if (!pausing_)
        body();
}

void LeaveSequence::afterLeave(std::function<void()> continuation) {
    assert(core_.onEngineThread());
    if (pausing_)
        continuations_.push_back(std::move(continuation));
    else
        continuation();
}

void LeaveSequence::whenIdle(std::function<void()> done) {
    assert(core_.onEngineThread());
    if (pausing_ || !bodies_.empty())
        bodies_.push_back(std::move(done));
    else
        done();
}

void LeaveSequence::finishLeavePause(const std::function<void()>& tail) {
    assert(core_.onEngineThread());
    pausing_.store(false);
    tail();
    runWorkAfterLeave();
}

void LeaveSequence::runWorkAfterLeave() {
    // A continuation or body may start the next leave: what is left then waits for that tail.
    while (!pausing_) {
        if (!continuations_.empty()) {
            std::function<void()> next = std::move(continuations_.front());
            continuations_.pop_front();
            // Continuations the next one adds come before the rest of the earlier ones.
            std::deque<std::function<void()>> rest;
            rest.swap(continuations_);
            next();
            for (std::function<void()>& later : rest)
                continuations_.push_back(std::move(later));
        } else if (!bodies_.empty()) {
            std::function<void()> next = std::move(bodies_.front());
            bodies_.pop_front();
            next();
        } else {
            return;
        }
    }
}

void LeaveSequence::abandonLeavePause() {
    // Moved out first: dropping them may drop the last reference to the channel.
    std::deque<std::function<void()>> continuations;
    std::deque<std::function<void()>> bodies;
    continuations.swap(continuations_);
    bodies.swap(bodies_);
    pausing_.store(false);
}

} // namespace orvo
