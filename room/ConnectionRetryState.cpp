/*
 * Decides when a media connection is tried again: setState arms a countdown, onTick runs it down,
 * and both reach the observer through retry.
 */
#include "room/ConnectionRetryState.h"

#include "room/ChannelStates.h"

#include <algorithm>
#include <utility>

namespace orvo {

ConnectionRetryState::ConnectionRetryState(std::string connectionId,
                                           ConnectionRetryObserver* observer)
    : connectionId_(std::move(connectionId)), observer_(observer) {}

bool ConnectionRetryState::setState(int state, int reason) {
    if (state == state_)
        return false;
    // A media failure while "Trying" is ignored, so the running timeout decides about the next
    // try.
    if (state == kStreamError && reason == kReasonMediaFailed && state_ != kStreamReady)
        return false;
    state_ = state;
    if (state == kStreamReady)
        backoffExponent_ = 0;
    if (state == kStreamTrying)
        timeoutTicks_ = kTimeoutTicks;
    if (state == kStreamError) {
        reason_ = reason;
        if (reason == kReasonTimeout) {
            retry(kReasonTimeout);
            return true;
        }
        // Exponents 0, 1, 2 and 3 give 1, 2, 4 and 8 ticks, and later ones stay at 8. Capping the
        // exponent keeps the shift within int32_t.
        backoffTicks_ = std::min(int32_t{1} << backoffExponent_, kMaxBackoffTicks);
        backoffExponent_ = std::min(backoffExponent_ + 1, kMaxBackoffExponent);
    }
    return true;
}

void ConnectionRetryState::onTick() {
    if (state_ == kStreamError) {
        if (--backoffTicks_ <= 0)
            retry(reason_);
    } else if (state_ == kStreamTrying) {
        if (--timeoutTicks_ <= 0) {
            reason_ = kReasonTimeout;
            retry(kReasonTimeout);
        }
    }
}

bool ConnectionRetryState::countsDown() const {
    return state_ == kStreamError || state_ == kStreamTrying;
}

// The exponent is kept, so another failure before "Ready" waits longer.
void ConnectionRetryState::retry(int reason) {
    state_ = kStreamTrying;
    timeoutTicks_ = kTimeoutTicks;
    if (observer_ == nullptr)
        return;
    ConnectionRetryObserver* observer = observer_;
    // A copy, because the observer may destroy this object while still using the id.
    const std::string connectionId = connectionId_;
    observer->timeToRetry(connectionId, reason);
}

} // namespace orvo
