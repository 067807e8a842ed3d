/*
 * Takes one second off the shared count and matches the new value, so 31 becomes 30 and warns.
 */
#include "room/channel/TokenCountdown.h"

namespace orvo {

TokenCountdown::Event TokenCountdown::tick() {
    const int32_t left = secondsLeft_.fetch_sub(1) - 1;
    if (left == kWillExpireSeconds)
        return kWillExpire;
    if (left == 0)
        return kExpired;
    if (left == kGraceOverSeconds)
        return kGraceOver;
    return kNoEvent;
}

} // namespace orvo
