#pragma once

#include "OrvoExport.h"
#include "OrvoRecords.h"

namespace orvo {

/// The application's observer of raw video, registered with
/// IOrvoEngine::registerVideoFrameObserver (with the choice of I420 or RGB frames).
/// Thread: called on the media engine's threads or on the thread that pushes an external frame,
/// one call at a time, under the engine's frame-observer lock; must not block. It may
/// (un)register observers: the change holds from the next frame on. The frame and its pixels
/// are valid only during the call.
/// Lifetime: the application keeps it alive until it is unregistered or the engine released.
class ORVO_API IVideoFrameObserver {
public:
    /// A local frame (camera or other local source) on a media thread of the media engine; a
    /// pushed external frame on the thread that calls pushFrame.
    virtual void onFrame(const VideoFrame* /*frame*/, const char* /*sourceId*/) {}
    /// A decoded remote frame; streamType is a MediaType, value the media engine's.
    /// Runs on a media thread of the media engine.
    virtual void onRemoteFrame(const char* /*channelId*/, const char* /*uid*/, int /*streamType*/,
                               int /*value*/, const VideoFrame* /*frame*/) {}

protected:
    ~IVideoFrameObserver() = default;
};

} // namespace orvo
