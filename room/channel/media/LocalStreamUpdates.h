#pragma once

#include "common/JsonValue.h"
#include "include/OrvoRecords.h"

#include <string>

namespace orvo {

class IChannelCore;
class IMediaEngine;
class RemoteStreams;
class StreamMap;

// What the room learns of the local streams after their publication: a new encoder
// configuration ("updateStreamAttributes" with the size and frame rate, then "signaling_message"
// "updatestream" with the bandwidth cap of the source), local mutes ("mute_audio",
// "mute_video", recorded in the publication's attributes so a "ready" announces them again) and
// the bandwidth of a source, which the offers also carry.
// Thread: the public entries on any thread (the engine calls them on its own); their bodies run
// on the engine thread, at once when called there, else posted. getVideoBitrate on the engine
// thread.
class LocalStreamUpdates {
public:
    // The video stream type of the media engine's stream and connection ids.
    static constexpr int kVideoStreamType = 3;

    LocalStreamUpdates(IChannelCore& core, StreamMap& streams, RemoteStreams& remoteStreams)
        : core_(core), streams_(streams), remoteStreams_(remoteStreams) {}

    // -1 without a media engine (known on the engine thread) or without a record, else 0; the
    // record is copied. An empty source names the media engine's default camera.
    int setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                     const char* sourceId);
    // 0; nothing is recorded or sent unless joined.
    int muteLocalAudioStream(bool mute);
    // -1 with onError(113, "") unless joined (a leave's pause counts as not joined on the
    // engine thread), else 0; a body that comes to run out of the room only reports the error.
    int muteLocalVideoStream(bool mute, const char* sourceId);
    // "updateStreamAttributes" with the flag for the stream of the connection; nothing without
    // a stream id (the publication is not acknowledged yet).
    void updateStreamAudioAttr(const std::string& connectionId, bool mute);
    void updateStreamVideoAttr(const std::string& connectionId, bool mute);

    // The bandwidth cap for the source's current format; -1 without a media engine.
    int getVideoBitrate(const std::string& sourceId, const std::string& type) const;

private:
    // The media engine (null without one), an empty source id replaced by its default camera.
    IMediaEngine* mediaForSource(std::string& sourceId) const;
    void setVideoEncoderConfiguration_i(const VideoEncoderConfiguration& config,
                                        std::string sourceId);
    void muteLocalAudioStream_i(bool mute);
    void muteLocalVideoStream_i(bool mute, std::string sourceId);
    void updateStreamAttr_i(const std::string& connectionId, bool video, bool mute);
    // "updateStreamAttributes" {"id": stream id, "attrs": attrs}.
    void sendAttributes(const std::string& streamId, JsonObject attrs);

    IChannelCore& core_;
    StreamMap& streams_;
    RemoteStreams& remoteStreams_;
};

} // namespace orvo
