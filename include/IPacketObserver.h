#pragma once

#include "OrvoExport.h"
#include "OrvoRecords.h"

namespace orvo {

/// The application's observer of media on its way to and from the network, registered with
/// IOrvoEngine::registerPacketObserver (with the choice of I420 or RGB video frames).
/// Thread: called on the media engine's threads, one call at a time, under the engine's
/// frame-observer lock; must not block. It may (un)register observers: the change holds from
/// the next frame on.
/// Lifetime: the application keeps it alive until it is unregistered or the engine released.
class ORVO_API IPacketObserver {
public:
    /// A local frame on its way to the encoder. Runs on a media thread of the media engine.
    virtual void onLocalVideoFrame(const VideoFrame* /*frame*/, const char* /*sourceId*/) {}
    /// A local frame that the media engine marked (its alternative path).
    /// Runs on a media thread of the media engine.
    virtual void onLocalVideoFrameAlt(const VideoFrame* /*frame*/, const char* /*sourceId*/) {}
    /// A decoded remote frame; streamType is a MediaType.
    /// Runs on a media thread of the media engine.
    virtual void onRemoteVideoFrame(const char* /*channelId*/, const char* /*uid*/,
                                    int /*streamType*/, int /*value*/,
                                    const VideoFrame* /*frame*/) {}
    /// The recorded audio on its way to the encoder. Runs on a media thread of the media engine.
    virtual void onLocalAudioFrame(AudioFrame* /*frame*/) {}
    /// The decoded audio of one remote user, after that user's playback gain.
    /// Runs on a media thread of the media engine.
    virtual void onProcessAudioFrame(const char* /*channelId*/, const char* /*uid*/, int /*value*/,
                                     AudioFrame* /*frame*/) {}

protected:
    ~IPacketObserver() = default;
};

} // namespace orvo
