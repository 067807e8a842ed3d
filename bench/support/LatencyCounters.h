#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace orvo {

// Sets the counters p50_ms, p99_ms, handoff_ms and p50_x_handoff: the latency samples' median
// and 99th percentile, and the median against a bare thread hand-off of the same run. Called on
// the benchmark's thread after its samples are taken.
void setLatencyAgainstHandoff(benchmark::State& state, std::vector<double> millis,
                              double handoffMillis);

} // namespace orvo
