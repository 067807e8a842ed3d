#pragma once

#include "include/OrvoRecords.h"
#include "room/engine/LocalStreamRules.h"

#include <cstdint>
#include <string>

namespace orvo {

class IEngineCore;

// The video views of the engine: the local canvas, the preview, remote views, render modes,
// dual-stream mode and the remote stream types that channels made later are handed.
// Thread: public methods on the calling thread; the preview and remote-view bodies run on the
// engine thread (the caller waits), the local canvas is handed over there without waiting.
class VideoViews {
public:
    explicit VideoViews(IEngineCore& core) : core_(core), sources_(core) {}

    // 0 once handed over (2 for a null canvas); the media engine's answer is not awaited.
    int setupLocalVideo(const VideoCanvas* canvas);
    // The media engine's answer; -1 while the default channel is joined (no report).
    int startPreview(const char* sourceId);
    int stopPreview(const char* sourceId);
    // The media engine's answers.
    int setupRemoteVideo(const char* streamId, view_t view);
    int setupRemoteVideoWithUserID(const char* userId, view_t view);
    // onError(113, "") and -1 unless the default channel is joined.
    int setLocalRenderMode(int renderMode, int mirrorMode);
    // The default channel's answer; -1 without one.
    int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode);
    // Asks the media engine only when the mode changes.
    int enableDualStreamMode(bool enabled);
    // Stored for channels made later and handed to the default channel; always 0.
    int setRemoteVideoStreamType(const char* uid, int streamType);
    int setRemoteDefaultVideoStreamType(int streamType);
    // 0 with a default channel, -1 without.
    int setChannelOptionA(int value);
    int setChannelOptionB(int value);

private:
    int runPreview_i(bool start, const std::string& sourceId);
    int setupRemoteView_i(bool byUser, const std::string& id, view_t view);

    IEngineCore& core_;
    LocalStreamRules sources_;
};

} // namespace orvo
