#pragma once

#include <atomic>
#include <deque>
#include <functional>

namespace orvo {

class IChannelCore;

// The leave's pause of a channel: "leaveRoom" has gone out, and the rest of the leave (its
// tail) runs kLeavePauseMs later as a delayed task, so the engine thread serves other
// channels meanwhile. Bodies of this channel that come during the pause are queued and run
// after the tail in the order they were called; what followed the leave in its own body (a
// continuation) runs right after the tail, before them.
// Thread: engine thread, except pausing().
class LeaveSequence {
public:
    static constexpr int kLeavePauseMs = 1000;

    explicit LeaveSequence(IChannelCore& core) : core_(core) {}

    // True from "leaveRoom" until the tail ran. Any thread: calls that send from their own
    // thread read it.
    bool pausing() const { return pausing_.load(); }
    size_t queuedBodies() const { return bodies_.size(); }

    // Schedules tail kLeavePauseMs from now; keepAlive is held until the tail ran or was
    // dropped (its thread stopped), so the channel outlives its queue.
    void startLeavePause(std::function<void()> tail, std::function<void()> keepAlive);
    // Runs body now, or queues it while pausing.
    void runOrQueue(std::function<void()> body);
    // Runs body now; while pausing it is dropped (an event of the session the tail closes).
    void runUnlessPausing(std::function<void()> body);
    // At once without a pause, else right after the tail.
    void afterLeave(std::function<void()> continuation);
    // At once when idle, else right after the tail and the bodies queued behind it.
    void whenIdle(std::function<void()> done);

private:
    void finishLeavePause(const std::function<void()>& tail);
    void runWorkAfterLeave();
    // The tail will never run: the queued work goes with it.
    void abandonLeavePause();

    IChannelCore& core_;
    std::atomic<bool> pausing_{false};
    std::deque<std::function<void()>> continuations_;
    std::deque<std::function<void()>> bodies_;
};

} // namespace orvo
