#pragma once

#include <cstdint>

namespace orvo {

// One reading of the last-mile probe for one direction (IMediaEngine::getProbeSample).
struct ProbeSample {
    uint16_t quality = 0;
    uint64_t bandwidth = 0;  // bits per second
    uint64_t delay = 0;      // milliseconds
};

} // namespace orvo
