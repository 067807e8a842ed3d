/*
 * Reduces a benchmark's latency samples to percentiles and publishes them as counters next to a
 * bare hand-off time.
 */
#include "bench/support/LatencyCounters.h"

#include "tests/support/LatencyPercentiles.h"

#include <utility>

namespace orvo {

void setLatencyAgainstHandoff(benchmark::State& state, std::vector<double> millis,
                              double handoffMillis) {
    const LatencyPercentiles percentiles = LatencyPercentiles::of(std::move(millis));
    state.counters["p50_ms"] = percentiles.p50;
    state.counters["p99_ms"] = percentiles.p99;
    state.counters["handoff_ms"] = handoffMillis;
    // A hand-off time of zero or less gives 0 instead of a division by zero; 3 ms against 0.5 ms
    // gives 6.
    state.counters["p50_x_handoff"] = handoffMillis > 0 ? percentiles.p50 / handoffMillis : 0;
}

} // namespace orvo
