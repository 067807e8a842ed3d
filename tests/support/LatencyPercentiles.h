#pragma once

#include <vector>

namespace orvo {

// The median and the 99th percentile of latency samples, for the benchmarks' counters.
struct LatencyPercentiles {
    double p50 = 0;
    double p99 = 0;
    // Zeros for no samples.
    static LatencyPercentiles of(std::vector<double> samples);
};

} // namespace orvo
