#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>
#include <vector>

namespace orvo {

// 10 ms of 16-bit PCM per frame: a square wave whose first half is +amplitude and second half
// -amplitude, refilled before every delivery because the faders scale it in place.
// Thread: one thread at a time.
class TestToneFrame {
public:
    TestToneFrame(int sampleRate, int channels, int16_t amplitude);

    // The next frame, freshly filled, stamped 10 ms after the previous one; valid until the
    // next call.
    AudioFrame* next();

private:
    const int sampleRate_;
    const int channels_;
    const int16_t amplitude_;
    const int samplesPerFrame_;
    std::vector<int16_t> samples_;
    int64_t nextRenderTimeMs_ = 0;
    AudioFrame frame_;
};

} // namespace orvo
