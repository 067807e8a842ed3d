#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

// The video views of the engine: the local canvas, the preview, remote views, render modes,
// dual-stream mode and the remote stream types.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class VideoViews {
public:
    int setupLocalVideo(const VideoCanvas* canvas);
    int startPreview(const char* sourceId);
    int stopPreview(const char* sourceId);
    int setupRemoteVideo(const char* streamId, view_t view);
    int setupRemoteVideoWithUserID(const char* userId, view_t view);
    int setLocalRenderMode(int renderMode, int mirrorMode);
    int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode);
    int enableDualStreamMode(bool enabled);
    int setRemoteVideoStreamType(const char* uid, int streamType);
    int setRemoteDefaultVideoStreamType(int streamType);
    int setChannelOptionA(int value);
    int setChannelOptionB(int value);
};

} // namespace orvo
