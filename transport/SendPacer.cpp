/*
 * Credit is stored as a time, not a bit count: the gap between last_ and now is what may be sent,
 * and consume can push last_ past now.
 */
#include "transport/SendPacer.h"

namespace orvo {

void SendPacer::setRate(double bitsPerSecond) {
    if (bitsPerSecond >= 0.0)
        rate_ = bitsPerSecond;
}

double SendPacer::credit(double nowMs) {
    if (last_ <= 0.0)
        last_ = nowMs - kStartCreditMs;
    if (nowMs - kMaxCreditMs > last_)
        last_ = nowMs - kMaxCreditMs;
    const double bits = (nowMs - last_) * rate_ / 1000.0;
    return bits < 0.0 ? 0.0 : bits;
}

void SendPacer::consume(double bits) {
    if (bits >= 0.0 && last_ > 0.0 && rate_ >= 0.000001)
        last_ += bits * 1000.0 / rate_;
}

} // namespace orvo
