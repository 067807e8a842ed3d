#pragma once

#include "include/OrvoRecords.h"

namespace orvo {

// A gain stage of the media engine, made by create_audio_fader and freed by delete_audio_fader.
// Thread: not synchronised; callers hold the lock that guards the fader around every call.
class IAudioFader {
public:
    // gain 1.0 leaves the samples unchanged.
    virtual void setGain(float gain) = 0;
    // Applies the gain to the frame's samples in place.
    virtual void process(AudioFrame* frame) = 0;
    // The number of values the last process call handled for this frame: samples times bytes
    // per sample times channels when the frame was whole.
    virtual int frameSize(AudioFrame* frame) = 0;

protected:
    // Freed only through delete_audio_fader.
    virtual ~IAudioFader() = default;
};

} // namespace orvo
