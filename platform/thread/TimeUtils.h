#pragma once

#include <cstdint>

namespace orvo {

// Milliseconds of the monotonic clock (CLOCK_MONOTONIC, which the timer thread also sleeps on);
// only differences mean anything. Thread: any.
int64_t TimeMillis();

} // namespace orvo
