#pragma once

#include "common/JsonObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvo {

struct ChannelContext;
class IChannelCore;
class IMediaEngine;
class StreamMap;
struct StreamOwner;

// What the channel receives of other members' media: remote audio and video muted per
// connection, per user or for all (told to the media server as "updatestream", kept in the
// stream's "mute_audio" / "mute_video" attribute and reported as a remote state change), the
// render mode of a remote video, and the quality layer of each user's video chosen by stream
// type (a user's own choice, else the default).
// Thread: the public operations on any thread (their bodies, `_i`, run on the engine thread,
// posted without waiting); the rest on the engine thread unless marked.
class RemoteMediaControls {
public:
    // The state and reason a local remote mute reports (the video twins use the same).
    static constexpr int kStateMuted = 0;
    static constexpr int kReasonMuted = 3;
    static constexpr int kStateResumed = 1;
    static constexpr int kReasonResumed = 4;

    RemoteMediaControls(IChannelCore& core, StreamMap& streams) : core_(core), streams_(streams) {}

    // The stream types the engine kept for channels made after the application chose them
    // (they replace the channel's entries of the same users).
    void applyContext_i(const ChannelContext& context);

    // ---- Any thread: -1 without a media engine, else 0 (posted).
    int muteAllRemoteAudioStreams(bool mute);
    int muteRemoteAudioStream(const char* uid, bool mute);
    int muteAllRemoteVideoStreams(bool mute);
    int muteRemoteVideoStream(const char* uid, bool mute);
    int muteRemoteVideoByStream(const char* connectionId, bool mute);
    // Calling thread: -1 with onError(113, "") when not joined; else the media engine's
    // answer (0 without one).
    int setRemoteRenderMode(const char* target, int renderMode, int mirrorMode);
    // Any thread; always 0. The body stores the type in every join step, raises
    // onError(113, "") when not joined and else switches the user's first video connection.
    int setRemoteVideoStreamType(const char* uid, int streamType);
    // Calling thread; always 0. Takes effect when remote video connections come up.
    int setRemoteDefaultVideoStreamType(int streamType);

    // ---- The held-back flags (join options, client flags, the mute-all calls). Any thread.
    bool muteAllRemoteAudio() const { return muteAllRemoteAudio_.load(); }
    bool muteAllRemoteVideo() const { return muteAllRemoteVideo_.load(); }
    void setMuteAllRemoteAudio(bool mute) { muteAllRemoteAudio_.store(mute); }
    void setMuteAllRemoteVideo(bool mute) { muteAllRemoteVideo_.store(mute); }

    // The user's own stream type when the user has one, else the default.
    int32_t remoteVideoStreamTypeFor(const std::string& uid) const;
    // "updatestream" with the quality layer of the stream type (type 1: spatial layer 2, any
    // other: 1); the stream id is not checked. 0.
    int sendVideoLayerSwitch(const std::string& streamId, int streamType);

    // ---- Engine-thread bodies.
    void muteAllRemoteAudioStreams_i(bool mute);
    void muteRemoteAudioStream_i(const std::string& uid, bool mute);
    void muteRemoteAudioByStream_i(const std::string& connectionId, bool mute);
    void muteAllRemoteVideoStreams_i(bool mute);
    void muteRemoteVideoStream_i(const std::string& uid, bool mute);
    void muteRemoteVideoByStream_i(const std::string& connectionId, bool mute);
    // 0, or 113 when not joined.
    int setRemoteVideoStreamType_i(const std::string& uid, int streamType);

private:
    // The first stream, by ascending stream id, of another member's connection (one the media
    // engine calls remote) that matches; empty when none does.
    std::string findRemoteStream(IMediaEngine& media,
                                 const std::function<bool(const StreamOwner&)>& matches) const;
    // Whether the connection carries the media: by its type (camera connections carry video,
    // camera and microphone connections audio) and, in multi-stream mode, by what the media
    // engine says.
    bool carries(IMediaEngine& media, const StreamOwner& owner, bool video) const;
    // The stream of the user's first remote video connection when that connection carries
    // video; empty otherwise.
    std::string userVideoStream(IMediaEngine& media, const std::string& uid) const;
    // The connections, by ascending stream id, of other members' streams that carry video
    // (camera connections) or audio (camera and microphone connections); in multi-stream
    // mode only those the media engine says carry it. A copy: muting one reports to the
    // application, which may call back in.
    std::vector<std::string> remoteConnectionsCarrying(bool video) const;
    // -1 without a media engine; else posts body and 0.
    int postWithMediaEngine(std::function<void()> body);
    // Sends the mute command of kind ("audio" / "video") for the connection's stream: 0, or
    // -1 when no stream carries the connection.
    int muteStream(const std::string& connectionId, const std::string& kind, bool mute);
    // Writes the attribute into the connection's record only when it changes.
    void setStreamMuteAttribute(bool mute, const std::string& connectionId, bool video);
    // "signaling_message" {"msg": {"config": {configKey: config}}, "streamId", "type":
    // "updatestream"}.
    void sendUpdateStream(const std::string& streamId, const char* configKey, JsonObject config);

    IChannelCore& core_;
    StreamMap& streams_;
    std::atomic<bool> muteAllRemoteAudio_{false};
    std::atomic<bool> muteAllRemoteVideo_{false};
    std::map<std::string, int32_t> remoteVideoStreamTypes_;  // engine thread
    std::atomic<int32_t> defaultRemoteVideoStreamType_{0};
};

} // namespace orvo
