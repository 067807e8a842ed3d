/*
 * Sorts its own copy of the samples and reads each percentile at an index, without interpolation;
 * 200 samples use indices 100 and 198.
 */
#include "tests/support/LatencyPercentiles.h"

#include <algorithm>

namespace orvo {

LatencyPercentiles LatencyPercentiles::of(std::vector<double> samples) {
    LatencyPercentiles result;
    if (samples.empty())
        return result;
    std::sort(samples.begin(), samples.end());
    result.p50 = samples[samples.size() / 2];
    result.p99 = samples[samples.size() * 99 / 100];
    return result;
}

} // namespace orvo
