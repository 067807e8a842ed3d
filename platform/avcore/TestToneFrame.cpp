/*
 * Produces consecutive 10 ms blocks of a square wave in one reused buffer, with a time stamp that
 * advances by 10 per call.
 */
#include "platform/avcore/TestToneFrame.h"

#include <algorithm>

namespace orvo {

// The floor of 100 on the rate gives a frame at least one sample per channel.
TestToneFrame::TestToneFrame(int sampleRate, int channels, int16_t amplitude)
    : sampleRate_(std::max(100, sampleRate)), channels_(std::clamp(channels, 1, 8)),
      amplitude_(amplitude), samplesPerFrame_(sampleRate_ / 100),
      samples_(static_cast<size_t>(samplesPerFrame_) * channels_) {}

AudioFrame* TestToneFrame::next() {
    // Counts whole interleaved sample groups, so all channels change sign together: at 44100 Hz
    // stereo, 220 * 2 = 440 of the 882 values take +amplitude.
    const size_t half = static_cast<size_t>(samplesPerFrame_ / 2) * channels_;
    std::fill(samples_.begin(), samples_.begin() + half, amplitude_);
    std::fill(samples_.begin() + half, samples_.end(), static_cast<int16_t>(-amplitude_));
    frame_ = AudioFrame{};
    frame_.samples = samplesPerFrame_;
    frame_.bytesPerSample = 2;
    frame_.channels = channels_;
    frame_.samplesPerSec = sampleRate_;
    frame_.buffer = samples_.data();
    frame_.renderTimeMs = nextRenderTimeMs_;
    nextRenderTimeMs_ += 10;
    return &frame_;
}

} // namespace orvo
