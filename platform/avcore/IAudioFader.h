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
    // The bytes of the frame that process would handle: samples times bytes per sample times
    // channels for a frame the fader takes, 0 for one it does not (asked before process).
    virtual int frameSize(AudioFrame* frame) = 0;

protected:
    // Freed only through delete_audio_fader.
    virtual ~IAudioFader() = default;
};

} // namespace orvo
