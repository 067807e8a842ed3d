/*
 * Turns changes to a local stream into signalling messages for the room. The public calls copy
 * their arguments and post a body to the engine thread, which asks the media engine for the
 * connection id and looks up the stream id the server knows it by. Without that stream id nothing
 * is sent. Mutes are first recorded with the remote streams object, then sent as attributes, while
 * an encoder change sends its attributes and then a bandwidth cap.
 */
#include "room/channel/media/LocalStreamUpdates.h"

#include "common/TextOrEmpty.h"
#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelErrors.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/media/SignalingMessage.h"
#include "room/channel/media/VideoBitrateTable.h"
#include "room/channel/messages/MessageArgs.h"
#include "room/channel/streams/RemoteStreams.h"
#include "room/channel/streams/StreamMap.h"

#include <cassert>

namespace orvo {

int LocalStreamUpdates::setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                                     const char* sourceId) {
    // The media engine is looked at only on the engine thread. From any other thread a missing
    // engine still returns kOrvoOk here, and the posted body then ends without sending.
    if (!config || (core_.onEngineThread() && !core_.mediaEngine()))
        return kOrvoFailed;
    // The record and the source text are copied into the closure because the body may run after
    // the caller's pointers have gone.
    core_.post([this, copy = *config, source = textOrEmpty(sourceId)] {
        setVideoEncoderConfiguration_i(copy, source);
    });
    return kOrvoOk;
}

void LocalStreamUpdates::setVideoEncoderConfiguration_i(const VideoEncoderConfiguration& config,
                                                        std::string sourceId) {
    // An empty sourceId is filled in here, so the id lookups and the bitrate query below all use
    // the same camera.
    IMediaEngine* media = mediaForSource(sourceId);
    if (!media)
        return;
    // The stream id is reached in three steps: source to stream source id, that with the local
    // user id to connection id, and connection id to stream id.
    const std::string streamSource =
        textOrEmpty(media->getStreamSourceId(sourceId.c_str(), kVideoStreamType));
    const std::string connectionId = textOrEmpty(
        media->makeConnectionId(core_.localUserId().c_str(), "video", streamSource.c_str()));
    const std::string streamId = streams_.streamIdOf(connectionId);
    if (streamId.empty())
        return;
    JsonObject attrs;
    attrs["videowidth"] = int32_t{config.width};
    attrs["videoheight"] = int32_t{config.height};
    attrs["videofps"] = int32_t{config.fps};
    sendAttributes(streamId, std::move(attrs));
    // Queried for the resolved source and sent as a second message, since the cap travels in
    // "config" and not among the attributes.
    const int kbps = core_.getVideoBitrate(sourceId, "video");
    ORVO_LOG(kLogDebug, "maxVideoBW: %d", kbps);
    JsonObject bandwidth;
    bandwidth["maxVideoBW"] = int32_t{kbps};
    JsonObject msg;
    msg["type"] = "updatestream";
    msg["config"] = std::move(bandwidth);
    core_.signalling().sendSignalMessage(core_.roomId(), "signaling_message",
                                         JsonValue(signalingMessage(streamId, std::move(msg))),
                                         false, "");
}

// sourceId is both input and output, which is why the bodies take their source by value. It stays
// empty when there is no media engine.
IMediaEngine* LocalStreamUpdates::mediaForSource(std::string& sourceId) const {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    if (media && sourceId.empty())
        sourceId = textOrEmpty(media->getDefaultVideoSourceId());
    return media;
}

int LocalStreamUpdates::muteLocalAudioStream(bool mute) {
    core_.post([this, mute] { muteLocalAudioStream_i(mute); });
    return kOrvoOk;
}

void LocalStreamUpdates::muteLocalAudioStream_i(bool mute) {
    assert(core_.onEngineThread());
    // Out of the room an audio mute is dropped without an error, unlike the video mute, which
    // reports one.
    if (core_.currentJoinStep() != JoinStep::kJoined)
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteLocalAudioStream "
                               << " mute=" << (mute ? 1 : 0) << core_.logIds();
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    const std::string connectionId = textOrEmpty(media->getLocalAudioStreamId());
    if (connectionId.empty())
        return;
    // Recorded before sending: if the connection has no stream id yet, the update below sends
    // nothing but the recorded flag remains. The last argument is false for audio and true for
    // video.
    remoteStreams_.setStreamMuteAttribute(mute, connectionId, false);
    updateStreamAudioAttr(connectionId, mute);
}

int LocalStreamUpdates::muteLocalVideoStream(bool mute, const char* sourceId) {
    // Checked here so the caller gets the failure at once, and again in the body because the join
    // state can change before it runs.
    if (refuseUnlessJoined(core_))
        return kOrvoFailed;
    core_.post([this, mute, source = textOrEmpty(sourceId)] { muteLocalVideoStream_i(mute, source); });
    return kOrvoOk;
}

void LocalStreamUpdates::muteLocalVideoStream_i(bool mute, std::string sourceId) {
    // Posted behind a leave's pause, the body comes after the tail, out of the room.
    if (refuseUnlessJoined(core_))
        return;
    IMediaEngine* media = mediaForSource(sourceId);
    if (!media)
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteLocalVideoStream, source="
                               << sourceId << ", mute=" << (mute ? 1 : 0) << core_.logIds();
    const std::string connectionId =
        textOrEmpty(media->getLocalStreamId(kVideoStreamType, sourceId.c_str()));
    if (connectionId.empty())
        return;
    remoteStreams_.setStreamMuteAttribute(mute, connectionId, true);
    updateStreamVideoAttr(connectionId, mute);
}

void LocalStreamUpdates::updateStreamAudioAttr(const std::string& connectionId, bool mute) {
    core_.post([this, connectionId, mute] { updateStreamAttr_i(connectionId, false, mute); });
}

void LocalStreamUpdates::updateStreamVideoAttr(const std::string& connectionId, bool mute) {
    core_.post([this, connectionId, mute] { updateStreamAttr_i(connectionId, true, mute); });
}

// Shared by both mutes; video only selects the attribute name and the log line.
void LocalStreamUpdates::updateStreamAttr_i(const std::string& connectionId, bool video,
                                            bool mute) {
    assert(core_.onEngineThread());
    const std::string streamId = streams_.streamIdOf(connectionId);
    if (streamId.empty())
        return;
    if (!video)
        ORVO_LOG_LINE(kSdkLogDebug) << "[invoke] OrvoChannelImpl::updateStreamAudioAttr_i mute= "
                                    << (mute ? 1 : 0);
    JsonObject attrs;
    // Only the changed flag is sent. Muting video gives "attrs" {"mute_video": true} and does not
    // mention the audio.
    attrs[video ? "mute_video" : "mute_audio"] = mute;
    sendAttributes(streamId, std::move(attrs));
}

void LocalStreamUpdates::sendAttributes(const std::string& streamId, JsonObject attrs) {
    JsonObject body;
    body["id"] = streamId;
    body["attrs"] = std::move(attrs);
    core_.signalling().sendSignalMessage(core_.roomId(), "updateStreamAttributes",
                                         JsonValue(std::move(body)), false, "");
}

int LocalStreamUpdates::getVideoBitrate(const std::string& sourceId,
                                        const std::string& type) const {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return kOrvoFailed;
    // A failed query leaves the zeros, which read as the smallest class.
    int width = 0;
    int height = 0;
    int fps = 0;
    // The format is read at each call, so the result follows the source's current size and frame
    // rate.
    media->getSourceVideoFormat(sourceId.c_str(), type.c_str(), &width, &height, &fps);
    return videoBitrateKbps(width, height, fps);
}

} // namespace orvo
