/*
 * Merges two quality readings, a 0 leaving the earlier value: update(3, 0) and then update(0, 2)
 * both give 3.
 */
#include "room/channel/nettest/NetworkTestQuality.h"

#include <algorithm>

namespace orvo {

int NetworkTestQuality::update(int quality1, int quality2) {
    if (quality1 != 0)
        lastQuality1_ = quality1;
    if (quality2 != 0)
        lastQuality2_ = quality2;
    return std::max(lastQuality1_, lastQuality2_);
}

void NetworkTestQuality::reset() {
    lastQuality1_ = 0;
    lastQuality2_ = 0;
}

} // namespace orvo
