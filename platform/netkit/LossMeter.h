#pragma once

#include <cstdint>
#include <deque>

namespace orvo {

// Fraction of packets lost over the last second, from the 16-bit RTP sequence numbers of the
// packets received. Sequences are extended past their 16-bit wrap against the highest one seen;
// over the receipts of the window, expected = highest - lowest + 1 and lost = expected minus the
// distinct sequences received. A sequence received twice within the window counts once.
// A packet in order costs a few stores: the window's lowest and highest come from queues kept
// in order as receipts arrive and expire, and only a packet at or below the window's highest
// is looked for among the receipts.
// Thread contract: not locked; the owner serialises calls. Ticks must not go backwards.
class LossMeter {
public:
    static constexpr uint64_t kWindowMs = 1000;

    // Notes a packet with RTP sequence `sequence` received at tick `nowMs`.
    void add(uint16_t sequence, uint64_t nowMs);
    // Loss fraction 0.0 to 1.0 at tick `nowMs`; 0 with nothing received in the window.
    double fraction(uint64_t nowMs);

private:
    struct Receipt {
        uint64_t tick;
        int64_t sequence;  // extended; distinct within the window
    };

    void expire(uint64_t nowMs);
    bool inWindow(int64_t sequence) const;

    bool started_ = false;
    int64_t highest_ = 0;            // extended sequence
    // When the oldest receipt leaves the window: a look that finds nothing to forget does not
    // reach into the queues (the meter is asked on every packet, both ways).
    uint64_t oldestLeavesAt_ = UINT64_MAX;
    std::deque<Receipt> receipts_;   // in arrival order
    std::deque<Receipt> lowest_;     // receipts with no lower sequence after them: front lowest
    std::deque<Receipt> highestIn_;  // receipts with no higher sequence after them: front highest
};

} // namespace orvo
