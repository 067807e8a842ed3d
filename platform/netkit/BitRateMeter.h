#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace orvo {

// Bit rate over the last 2 seconds: the bytes added at ticks in (now - 2000, now], times 8,
// divided by 2 s. A meter younger than 2 s still divides by the whole window, so a start is
// never overstated.
// Thread contract: not locked; the owner serialises calls. Ticks must not go backwards.
class BitRateMeter {
public:
    static constexpr uint64_t kWindowMs = 2000;

    // Counts `bytes` at tick `nowMs`.
    void add(uint64_t bytes, uint64_t nowMs);
    // Bits per second at tick `nowMs`.
    double bitsPerSecond(uint64_t nowMs);

private:
    void expire(uint64_t nowMs);

    std::deque<std::pair<uint64_t, uint64_t>> samples_;  // (tick, bytes)
    uint64_t bytesInWindow_ = 0;
    // When the oldest sample leaves the window: a look that finds nothing to forget does not
    // reach into the queue (a meter is asked on every packet).
    uint64_t oldestLeavesAt_ = UINT64_MAX;
};

} // namespace orvo
