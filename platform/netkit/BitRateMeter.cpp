/*
 * Keeps a running byte total beside a queue of per-tick samples; both adding and reading first
 * drop what has left the window.
 */
#include "platform/netkit/BitRateMeter.h"

namespace orvo {

void BitRateMeter::add(uint64_t bytes, uint64_t nowMs) {
    expire(nowMs);
    if (!samples_.empty() && samples_.back().first == nowMs)
        samples_.back().second += bytes;
    else
        samples_.emplace_back(nowMs, bytes);
    // Also true after merging into the only sample, where the tick and so the result are the same.
    if (samples_.size() == 1)
        oldestLeavesAt_ = nowMs + kWindowMs;
    bytesInWindow_ += bytes;
}

double BitRateMeter::bitsPerSecond(uint64_t nowMs) {
    expire(nowMs);
    // 250 bytes in the window give 250 * 8 * 1000 / 2000 = 1000 bits per second.
    return static_cast<double>(bytesInWindow_) * 8.0 * 1000.0 / kWindowMs;
}

void BitRateMeter::expire(uint64_t nowMs) {
    if (nowMs < oldestLeavesAt_)
        return;
    while (!samples_.empty() && samples_.front().first + kWindowMs <= nowMs) {
        bytesInWindow_ -= samples_.front().second;
        samples_.pop_front();
    }
    oldestLeavesAt_ = samples_.empty() ? UINT64_MAX : samples_.front().first + kWindowMs;
}

} // namespace orvo
