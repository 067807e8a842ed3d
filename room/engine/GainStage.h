#pragma once

#include "include/OrvoRecords.h"
#include "platform/thread/CriticalSection.h"

namespace orvo {

class IAudioFader;

// One gain stage of the engine's audio (the recording or the playback path): a fader of the
// media engine made on first use, its gain, and its processing of the path's frames.
// Thread: any; the fader is touched only under the stage's own lock, which is never held
// while anything else is called.
class GainStage {
public:
    // mismatchText: the log line of a frame whose size the fader does not take.
    explicit GainStage(const char* mismatchText) : mismatchText_(mismatchText) {}
    ~GainStage();

    // Makes the fader when there is none yet and sets its gain: 0, or -1 when the media engine
    // made no fader.
    int setGain(float gain);
    // Applies the gain to the frame in place when a fader exists and takes the frame's size;
    // a frame it does not take is logged as a warning and left as it is.
    void process(AudioFrame* frame, const char* function);
    // Frees the fader (the release; the next setGain makes a new one).
    void deleteFader();

private:
    CriticalSection lock_;
    IAudioFader* fader_ = nullptr;  // guarded by lock_
    const char* mismatchText_;
};

} // namespace orvo
