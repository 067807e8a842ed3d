#pragma once

#include <cstdint>

namespace orvo {

// Smoothed round-trip time and the retransmission time-out, in milliseconds.
// Thread contract: not locked; the owning session calls it under its own lock.
class RttEstimator {
public:
    // Adds one round-trip sample (raised to at least 1 ms).
    void addSample(int32_t milliseconds);
    // The smoothed round trip, whole milliseconds, at least 1; 100 before the first sample.
    int32_t smoothed() const;
    // srtt + max(4 x rttvar, 20), at most 999; 100 before the first sample.
    int32_t timeout() const;

private:
    double srtt_ = -1.0;
    double rttvar_ = 0.0;
};

} // namespace orvo
