#include "transport/RttEstimator.h"

#include <algorithm>
#include <cmath>

namespace orvo {

void RttEstimator::addSample(int32_t milliseconds) {
    const double sample = std::max(milliseconds, 1);
    if (srtt_ < 0.0) {
        srtt_ = sample;
        rttvar_ = std::floor(sample / 2);
        return;
    }
    const double err = sample - srtt_;
    srtt_ += err * 0.125;
    const double a = std::fabs(err);
    // A sample far below the average lowers the variation only slowly: a single fast reply
    // must not shrink the time-out.
    if (err < 0.0 && a > rttvar_)
        rttvar_ += (a - rttvar_) * 0.03125;
    else
        rttvar_ += (a - rttvar_) * 0.25;
}

int32_t RttEstimator::smoothed() const {
    if (srtt_ < 0.0)
        return 100;
    return std::max(static_cast<int32_t>(srtt_), 1);
}

int32_t RttEstimator::timeout() const {
    if (srtt_ < 0.0)
        return 100;
    const double spread = std::max(4.0 * std::trunc(rttvar_), 20.0);
    const int64_t rto = static_cast<int64_t>(srtt_ + spread);
    return rto >= 1000 ? 999 : static_cast<int32_t>(rto);
}

} // namespace orvo
