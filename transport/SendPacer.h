#pragma once

namespace orvo {

// Token bucket for data packets: credit grows with time at `rate` bits per second, starts
// with 5 ms of sending and never holds more than one second.
// Thread contract: not locked; the owning session calls it under its own lock.
class SendPacer {
public:
    static constexpr double kStartCreditMs = 5.0;
    static constexpr double kMaxCreditMs = 1000.0;

    // Sets the rate in bits per second; a negative rate is ignored.
    void setRate(double bitsPerSecond);
    double rate() const { return rate_; }
    // Bits that may be sent at tick `nowMs` (never below 0); the first call starts the bucket.
    double credit(double nowMs);
    // Spends `bits` of credit; nothing happens before the bucket has started.
    void consume(double bits);

private:
    double rate_ = 0.0;
    double last_ = -1.0;  // virtual time up to which credit is spent; -1 before the start
};

} // namespace orvo
