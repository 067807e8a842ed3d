#pragma once

#include "include/OrvoRecords.h"
#include "include/OrvoStats.h"

namespace orvo {

// The channel entry points the engine's media controls, frame callbacks and statistics reach
// beyond IOrvoChannel. A channel that implements it is found by ChannelMap::mediaEntries.
class IEngineMediaChannel {
public:
    // The local microphone stream of this channel is muted or not ("mute_audio").
    // Engine thread.
    virtual int muteLocalAudioStream(bool mute) = 0;
    // The local video stream of the source is muted or not ("mute_video"); onError(113, "")
    // while not joined. Engine thread.
    virtual int muteLocalVideoStream(bool mute, const char* sourceId) = 0;
    // Announces the source's new width, height and frame rate to the room. Engine thread.
    virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                             const char* sourceId) = 0;
    // The user's playback gain applied to one decoded frame, in place. Runs on a media thread
    // of the media engine; must not block.
    virtual void processAudioFrame(const char* uid, AudioFrame* frame) = 0;
    // Copies of the media engine's statistics of this channel. Engine thread.
    virtual void onLocalVideoStats(const char* sourceText, const char* mediaTypeName,
                                   const char* connectionId, const LocalVideoStats& stats,
                                   int interval, int value) = 0;
    virtual void onRemoteVideoStats(const char* uid, const char* mediaTypeName,
                                    const char* streamText, const RemoteVideoStats& stats,
                                    int interval) = 0;
    virtual void onLocalAudioStats(const LocalAudioStats& stats, int value) = 0;
    virtual void onRemoteAudioStats(const RemoteAudioStats& stats) = 0;
    virtual void onRtcStats() = 0;

protected:
    ~IEngineMediaChannel() = default;
};

} // namespace orvo
