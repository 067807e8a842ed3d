#pragma once

#include <cstdint>

namespace orvo {

// Milliseconds of a monotonic clock; only differences mean anything. Thread: any.
int64_t TimeMillis();

} // namespace orvo
