#pragma once

#include "include/OrvoRecords.h"
#include "include/OrvoStats.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvo {

// The bytes of a stream data message, shared by every holder until the last lets go.
using StreamMessageBytes = std::shared_ptr<const std::vector<uint8_t>>;

// The channel entry points the engine's media controls, frame callbacks, statistics and
// media-engine events reach beyond IOrvoChannel (OrvoChannelImpl implements them).
// Thread: the engine calls the event entry points on the engine thread after it has found the
// channel by the id the media engine named; each body also runs on the engine thread when
// another thread calls it (posted with a reference to the channel, dropped once the channel
// has no invoker). Exceptions are marked.
class IEngineMediaChannel {
public:
    // ---- Local streams.
    // The local microphone stream of this channel is muted or not ("mute_audio").
    virtual int muteLocalAudioStream(bool mute) = 0;
    // The local video stream of the source is muted or not ("mute_video"); onError(113, "")
    // while not joined.
    virtual int muteLocalVideoStream(bool mute, const char* sourceId) = 0;
    // Announces the source's new width, height and frame rate to the room.
    virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                             const char* sourceId) = 0;
    // The user's playback gain applied to one decoded frame, in place. Runs on a media thread
    // of the media engine; must not block.
    virtual void processAudioFrame(const char* uid, AudioFrame* frame) = 0;

    // ---- Statistics: copies of the media engine's records.
    virtual void onLocalVideoStats(const char* sourceText, const char* mediaTypeName,
                                   const char* connectionId, const LocalVideoStats& stats,
                                   int interval, int value) = 0;
    virtual void onRemoteVideoStats(const char* uid, const char* mediaTypeName,
                                    const char* streamText, const RemoteVideoStats& stats,
                                    int interval) = 0;
    virtual void onLocalAudioStats(const LocalAudioStats& stats, int value) = 0;
    virtual void onRemoteAudioStats(const RemoteAudioStats& stats) = 0;
    virtual void onNetworkQuality(const std::string& id, const std::string& connectionId,
                                  int quality1, int quality2, bool deliver) = 0;
    virtual void onRtcStats() = 0;

    // ---- Media negotiation and connection status.
    virtual void onOfferGenerated(const std::string& sdp, const std::string& connectionId,
                                  int direction) = 0;
    virtual void onIceCandidate(const std::string& candidate, const std::string& sdpMid,
                                int sdpMLineIndex, const std::string& connectionId,
                                int direction) = 0;
    virtual void OnRenegotiationNeeded(const std::string& connectionId) = 0;
    virtual void onIceStatusChanged(const std::string& connectionId, int state) = 0;
    virtual void onConnectionStatusChanged(const std::string& connectionId, int status) = 0;

    // ---- Devices and first frames (the default channel hears the local states).
    virtual void onLocalVideoStateChanged(int state, int error, const std::string& deviceId) = 0;
    virtual void onLocalAudioStateChanged(int state, int error) = 0;
    // Called on the media thread that reported the frame.
    virtual void onFirstRemoteVideoFrame(const std::string& uid, const std::string& ignored,
                                         const std::string& mediaTypeName,
                                         const std::string& streamId, int width,
                                         int height) = 0;
    virtual void onRemoteVideoSizeChange(const std::string& uid, const std::string& mediaTypeName,
                                         const std::string& connectionId, int width,
                                         int height) = 0;
    virtual void onFirstRemoteAudioFrame(const std::string& uid) = 0;
    // onRemoteVideoStateChanged and onRemoteAudioStateChanged are on IChannelCore: the
    // channel's own stream handling raises them too.

    // ---- Movies, effects, shared windows, stream messages.
    virtual void onMovieStateChanged(const std::string& movie, const std::string& text,
                                     int state, int reason) = 0;
    virtual void onMoviePublish(const std::string& connectionId, const std::string& movieKey,
                                bool publish, const std::string& streamInfo) = 0;
    virtual void onMovieFinish(const std::string& movieKey) = 0;
    virtual void onMovieProgress(const std::string& movie, int value1, int value2, int value3,
                                 int value4) = 0;
    virtual void onAudioEffectFinish(int soundId) = 0;
    virtual void OnSharedWindowClosed(WindowId windowId) = 0;
    // Engine thread only; the buffer is released when the callback returns.
    virtual void onStreamMessage(const std::string& text, const std::string& ignored,
                                 int ignoredValue, StreamMessageBytes bytes) = 0;
    // onAVFileFromLibraryStatus is on IChannelCore: the channel's own stream handling raises
    // it too.

protected:
    ~IEngineMediaChannel() = default;
};

} // namespace orvo
