#pragma once

#include "OrvoExport.h"
#include "OrvoRecords.h"

namespace orvo {

/// The application's observer of raw audio, registered with
/// IOrvoEngine::registerAudioFrameObserver.
/// Thread: called on the media engine's threads, one call at a time, while the engine holds its
/// frame-observer lock; an observer must not block. It may (un)register observers: the change
/// holds from the next frame on.
/// Lifetime: the application keeps it alive until it is unregistered or the engine released.
class ORVO_API IAudioFrameObserver {
public:
    /// The recorded audio, after the recording gain; the frame may be changed in place.
    /// Runs on a media thread of the media engine.
    virtual void onLocalAudioFrame(AudioFrame* /*frame*/) {}
    /// The audio about to be played out, after the playback gain.
    /// Runs on a media thread of the media engine.
    virtual void onPlayoutAudioFrame(AudioFrame* /*frame*/) {}

protected:
    ~IAudioFrameObserver() = default;
};

} // namespace orvo
