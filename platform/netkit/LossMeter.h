#pragma once

#include <cstddef>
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
// At most kMaxReceipts receipts are kept: a peer that sends more distinct sequences within one
// second is measured over its newest kMaxReceipts packets (the oldest receipt is forgotten
// early), so a flood cannot grow the meter. The cap is over three times the full fragments a
// peer's pacer lets through in a second (about 2,400), so a session in use, its peer's copies
// and acknowledgements included, is measured over the whole second.
// Thread contract: not locked; the owner serialises calls. Ticks must not go backwards.
class LossMeter {
public:
    static constexpr uint64_t kWindowMs = 1000;
    static constexpr size_t kMaxReceipts = 8192;

    // Notes a packet with RTP sequence `sequence` received at tick `nowMs`.
    void add(uint16_t sequence, uint64_t nowMs);
    // Loss fraction 0.0 to 1.0 at tick `nowMs`; 0 with nothing received in the window.
    double fraction(uint64_t nowMs);
    // Receipts kept now (distinct sequences of the window, at most kMaxReceipts).
    size_t receiptsKept() const { return receipts_.size(); }

private:
    struct Receipt {
        uint64_t tick;
        int64_t sequence;  // extended; distinct within the window
    };

    void expire(uint64_t nowMs);
    void forgetOldest();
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
