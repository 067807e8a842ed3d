#pragma once

#include "include/OrvoRecords.h"

namespace orvo {

// The engine's observer of raw frames, registered with IMediaEngine::setFrameObserver. The order
// of the operations is the media engine's contract.
// Thread: called on the media engine's threads, possibly several at once; a call may not
// return to the media engine before the frame has been handled (frames are not copied).
class IMediaFrameObserver {
public:
    virtual void onLocalAudioFrame(AudioFrame* frame) = 0;
    virtual void frameObserverReservedA(int /*value1*/, int /*value2*/) {}
    virtual void frameObserverReservedB(int /*value*/) {}
    virtual void onProcessAudioFrame(const char* channelId, const char* uid, int value,
                                     AudioFrame* frame) = 0;
    // flag true: a frame of the media engine's second local path (no keystone correction).
    virtual void onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag) = 0;
    virtual void onRemoteVideoFrame(const char* channelId, const char* uid, const char* extra,
                                    const char* streamTypeName, int value, VideoFrame* frame) = 0;
    virtual ~IMediaFrameObserver() = default;
};

} // namespace orvo
