#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <utility>

namespace orvo {

// Fraction of packets lost over the last second, from the 16-bit RTP sequence numbers of the
// packets received. Sequences are extended past their 16-bit wrap against the highest one seen;
// over the receipts of the window, expected = highest - lowest + 1 and lost = expected minus the
// distinct sequences received. A sequence received twice within the window counts once.
// Thread contract: not locked; the owner serialises calls. Ticks must not go backwards.
class LossMeter {
public:
    static constexpr uint64_t kWindowMs = 1000;

    // Notes a packet with RTP sequence `sequence` received at tick `nowMs`.
    void add(uint16_t sequence, uint64_t nowMs);
    // Loss fraction 0.0 to 1.0 at tick `nowMs`; 0 with nothing received in the window.
    double fraction(uint64_t nowMs);

private:
    void expire(uint64_t nowMs);

    bool started_ = false;
    int64_t highest_ = 0;                              // extended sequence
    std::deque<std::pair<uint64_t, int64_t>> receipts_;  // (tick, extended sequence)
    std::set<int64_t> inWindow_;
};

} // namespace orvo
