/*
 * Estimates packet loss over a time window by comparing how many distinct sequence numbers arrived
 * with the span they cover. add() widens 16-bit sequences to 64 bits and stores each receipt in
 * arrival order, while two further queues keep the window's lowest and highest sequence at their
 * fronts. fraction() reads those fronts, and every removal goes through forgetOldest() so that the
 * three queues stay in step.
 */
#include "platform/netkit/LossMeter.h"

namespace orvo {

void LossMeter::add(uint16_t sequence, uint64_t nowMs) {
    expire(nowMs);
    int64_t extended = sequence;
    if (started_) {
        // The shortest distance from the highest sequence, across the wrap either way.
        const int16_t delta = static_cast<int16_t>(sequence - static_cast<uint16_t>(highest_));
        // After 65535, sequence 0 gives delta 1 and extends to 65536; a late 65534 gives -1 and
        // stays 65534.
        extended = highest_ + delta;
    }
    if (!started_ || extended > highest_)
        highest_ = extended;
    started_ = true;
    if (inWindow(extended))
        return;  // duplicate
    // At the cap the oldest receipt goes before its time, so the window then covers fewer
    // milliseconds.
    if (receipts_.size() == kMaxReceipts) {
        forgetOldest();
        oldestLeavesAt_ = receipts_.front().tick + kWindowMs;
    }
    const Receipt receipt{nowMs, extended};
    receipts_.push_back(receipt);
    if (receipts_.size() == 1)
        oldestLeavesAt_ = nowMs + kWindowMs;
    // An older receipt with a higher sequence can never be the minimum again, since the new one
    // outlasts it; the queue thus rises from front to back.
    while (!lowest_.empty() && lowest_.back().sequence > extended)
        lowest_.pop_back();
    lowest_.push_back(receipt);
    while (!highestIn_.empty() && highestIn_.back().sequence < extended)
        highestIn_.pop_back();
    highestIn_.push_back(receipt);
}

double LossMeter::fraction(uint64_t nowMs) {
    expire(nowMs);
    if (receipts_.empty())
        return 0.0;
    // Sequences 10, 11 and 13 give 4 expected and 3 received, a loss of 0.25. With a receipt
    // present this is at least 1, so the division is defined.
    const int64_t expected = highestIn_.front().sequence - lowest_.front().sequence + 1;
    const int64_t received = static_cast<int64_t>(receipts_.size());
    return static_cast<double>(expected - received) / static_cast<double>(expected);
}

bool LossMeter::inWindow(int64_t sequence) const {
    if (receipts_.empty() || sequence > highestIn_.front().sequence ||
        sequence < lowest_.front().sequence)
        return false;
    // Late and repeated packets are mostly recent ones: look from the newest receipt back.
    for (auto it = receipts_.rbegin(); it != receipts_.rend(); ++it)
        if (it->sequence == sequence)
            return true;
    return false;
}

void LossMeter::expire(uint64_t nowMs) {
    if (nowMs < oldestLeavesAt_)
        return;
    while (!receipts_.empty() && receipts_.front().tick + kWindowMs <= nowMs)
        forgetOldest();
    oldestLeavesAt_ = receipts_.empty() ? UINT64_MAX : receipts_.front().tick + kWindowMs;
}

void LossMeter::forgetOldest() {
    const int64_t gone = receipts_.front().sequence;
    receipts_.pop_front();
    // Sequences are distinct within the window, so the queues' fronts are matched by value.
    if (lowest_.front().sequence == gone)
        lowest_.pop_front();
    if (highestIn_.front().sequence == gone)
        highestIn_.pop_front();
}

} // namespace orvo
