#pragma once

#include "platform/avcore/IAudioFader.h"

namespace orvo {

// A real gain stage over 16-bit samples; the only piece of the stand-in media engine that
// changes data.
// Thread: as IAudioFader, not synchronised; callers hold the fader's lock.
class StandInAudioFader : public IAudioFader {
public:
    StandInAudioFader() = default;
    ~StandInAudioFader() override = default;

    void setGain(float gain) override;
    void process(AudioFrame* frame) override;
    int frameSize(AudioFrame* frame) override;

private:
    float gain_ = 1.0f;
};

} // namespace orvo
