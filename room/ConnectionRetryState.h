#pragma once

#include "room/ConnectionRetryObserver.h"

#include <cstdint>
#include <string>

namespace orvo {

// The retry bookkeeping of one media connection: its StreamState, the timeout while "Trying"
// and the back-off after an "Error". One tick is one second of the channel's retry timer.
// Thread contract: engine thread only; owned by ConnectionRetryMgr.
class ConnectionRetryState {
public:
    static constexpr int32_t kTimeoutTicks = 15;
    static constexpr int32_t kMaxBackoffTicks = 8;
    static constexpr int32_t kMaxBackoffExponent = 10;
    static constexpr int kReasonMediaFailed = 3;
    static constexpr int kReasonTimeout = 7;

    ConnectionRetryState(std::string connectionId, ConnectionRetryObserver* observer);
    ConnectionRetryState(const ConnectionRetryState&) = delete;
    ConnectionRetryState& operator=(const ConnectionRetryState&) = delete;

    // Records a reported state. False, nothing changed, for the current state again and for
    // "Error" with reason 3 (media connection failed) unless the connection was "Ready".
    // "Error" with reason 7 retries at once; any other "Error" arms the back-off 1, 2, 4, 8, 8...
    // ticks. "Ready" resets the back-off; "Trying" arms the timeout.
    bool setState(int state, int reason);
    // Counts down the back-off ("Error") or the timeout ("Trying") and retries when it runs out.
    void onTick();
    // Whether onTick has anything to count down (the state is "Error" or "Trying").
    bool countsDown() const;

    const std::string& connectionId() const { return connectionId_; }
    int32_t state() const { return state_; }
    int32_t reason() const { return reason_; }
    int32_t timeoutTicks() const { return timeoutTicks_; }
    int32_t backoffExponent() const { return backoffExponent_; }

private:
    // Back to "Trying" with a full timeout, then tells the observer. The observer may delete
    // this object, so nothing of it is used after the call.
    void retry(int reason);

    const std::string connectionId_;
    ConnectionRetryObserver* const observer_;
    int32_t state_ = 0;
    int32_t reason_ = 0;
    int32_t timeoutTicks_ = 0;
    int32_t backoffTicks_ = 0;
    int32_t backoffExponent_ = 0;
};

} // namespace orvo
