/*
 * Scales 16-bit audio in place by the current gain and leaves frames of another sample width or
 * without samples untouched.
 */
#include "platform/avcore/StandInAudioFader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvo {

void StandInAudioFader::setGain(float gain) {
    gain_ = gain;
}

void StandInAudioFader::process(AudioFrame* frame) {
    if (!frame || !frame->buffer || frame->bytesPerSample != 2 || frame->samples <= 0 ||
        frame->channels <= 0)
        return;
    auto* samples = static_cast<int16_t*>(frame->buffer);
    const int count = frame->samples * frame->channels;
    for (int i = 0; i < count; ++i) {
        // Rounded and clamped before the cast: 30000 at a gain of 1.5 gives 45000, which becomes
        // 32767 instead of leaving the 16-bit range.
        const float scaled = std::round(samples[i] * gain_);
        samples[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}

int StandInAudioFader::frameSize(AudioFrame* frame) {
    if (!frame || frame->bytesPerSample != 2 || frame->samples <= 0 || frame->channels <= 0)
        return 0;
    return frame->samples * frame->channels * frame->bytesPerSample;
}

} // namespace orvo
