#include "platform/netkit/LossMeter.h"

namespace orvo {

void LossMeter::add(uint16_t sequence, uint64_t nowMs) {
    expire(nowMs);
    int64_t extended = sequence;
    if (started_) {
        // The shortest distance from the highest sequence, across the wrap either way.
        const int16_t delta = static_cast<int16_t>(sequence - static_cast<uint16_t>(highest_));
        extended = highest_ + delta;
    }
    if (!started_ || extended > highest_)
        highest_ = extended;
    started_ = true;
    if (inWindow_.count(extended))
        return;  // duplicate
    receipts_.emplace_back(nowMs, extended);
    inWindow_.insert(extended);
}

double LossMeter::fraction(uint64_t nowMs) {
    expire(nowMs);
    if (inWindow_.empty())
        return 0.0;
    const int64_t expected = *inWindow_.rbegin() - *inWindow_.begin() + 1;
    const int64_t received = static_cast<int64_t>(inWindow_.size());
    return static_cast<double>(expected - received) / static_cast<double>(expected);
}

void LossMeter::expire(uint64_t nowMs) {
    while (!receipts_.empty() && receipts_.front().first + kWindowMs <= nowMs) {
        inWindow_.erase(receipts_.front().second);
        receipts_.pop_front();
    }
}

} // namespace orvo
