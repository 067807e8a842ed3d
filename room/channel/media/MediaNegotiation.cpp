#include "room/channel/media/MediaNegotiation.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelStates.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/media/ConnectionStatus.h"
#include "room/channel/media/Ipv4Masking.h"
#include "room/channel/media/SdpBandwidth.h"
#include "room/channel/media/SignalingMessage.h"
#include "room/channel/streams/LocalPublisher.h"
#include "room/channel/streams/RemoteStreams.h"
#include "room/channel/streams/StreamMap.h"

#include <cassert>

namespace orvo {
namespace {

// The direction mapStreamToConnectionId is asked for with an answer of a subscription.
constexpr int kReceivingDirection = 1;
// The direction the media engine gives the offers of a publishing connection.
constexpr int kPublishingDirection = 0;

const JsonValue* member(const JsonObject& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

} // namespace

std::string MediaNegotiation::outgoingSdp(const std::string& sdp, std::optional<int> videoKbps) {
    const std::string masked = maskIpv4Addresses(sdp);
    return videoKbps ? setSdpBandwidth(masked, *videoKbps) : masked;
}

JsonObject MediaNegotiation::offerMessage(const std::string& streamId, const std::string& sdp) {
    JsonObject msg;
    msg["type"] = "offer";
    msg["sdp"] = sdp;
    return signalingMessage(streamId, std::move(msg));
}

void MediaNegotiation::onOfferGenerated(const std::string& sdp, const std::string& connectionId,
                                        int direction) {
    core_.post([this, sdp, connectionId = core_.mapConnectionToStreamId(connectionId), direction] {
        onOfferGenerated_i(sdp, connectionId, direction);
    });
}

void MediaNegotiation::onIceCandidate(const std::string& candidate, const std::string& sdpMid,
                                      int sdpMLineIndex, const std::string& connectionId,
                                      int direction) {
    core_.post([this, candidate, sdpMid, sdpMLineIndex,
                connectionId = core_.mapConnectionToStreamId(connectionId), direction] {
        onIceCandidate_i(candidate, sdpMid, sdpMLineIndex, connectionId, direction);
    });
}

void MediaNegotiation::OnRenegotiationNeeded(const std::string& connectionId) {
    core_.post([this, connectionId] { OnRenegotiationNeeded_i(connectionId); });
}

void MediaNegotiation::onOfferGenerated_i(const std::string& sdp, const std::string& connectionId,
                                          int direction) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogDebug) << "[callback] OrvoChannelImpl::onOfferGenerated_i. connection: "
                                << connectionId << core_.logIds();
    // Raised during a leave's pause the body runs after the tail, out of the room.
    if (core_.currentJoinStep() != JoinStep::kJoined)
        return;
    // Sent even without a stream id yet: the server names it by the connection's stream.
    const std::string streamId = streams_.streamIdOf(connectionId);
    const StreamOwner owner = streams_.ownerOfConnection(connectionId);
    // Only a local connection's bandwidth is the channel's to set; a subscription keeps its own,
    // also one of an own stream received back (a library file, the network test's loop).
    std::optional<int> kbps;
    if (owner.userId == core_.localUserId() && direction == kPublishingDirection) {
        const bool sharedStream = !core_.multiStreamEnabled() && owner.type == "video";
        kbps = core_.getVideoBitrate(sharedStream ? std::string() : owner.sourceId, owner.type);
    }
    send(offerMessage(streamId, outgoingSdp(sdp, kbps)), direction);
}

void MediaNegotiation::onIceCandidate_i(const std::string& candidate, const std::string& sdpMid,
                                        int sdpMLineIndex, const std::string& connectionId,
                                        int direction) {
    assert(core_.onEngineThread());
    const std::string line = "a=" + maskIpv4Addresses(candidate);
    const std::string streamId = streams_.streamIdOf(connectionId);
    // The server could not place a candidate without its stream.
    if (streamId.empty())
        return;
    ORVO_LOG_LINE(kSdkLogDebug) << "[callback] OrvoChannelImpl::onIceCandidate. connection: "
                                << connectionId << " streamID:" << streamId
                                << ". candidate: " << line << core_.logIds();
    JsonObject entry;
    entry["candidate"] = line;
    entry["sdpMid"] = sdpMid;
    entry["sdpMLineIndex"] = std::to_string(sdpMLineIndex);
    JsonObject msg;
    msg["type"] = "candidate";
    msg["candidate"] = std::move(entry);
    send(signalingMessage(streamId, std::move(msg)), direction);
}

void MediaNegotiation::send(JsonObject message, int direction) {
    core_.amendSignalingMessage(message, direction);
    core_.signalling().sendSignalMessage2(core_.roomId(), "signaling_message",
                                          JsonValue(std::move(message)), JsonValue(""), false, "");
}

void MediaNegotiation::handleNegociationCMD(const JsonValue& body) {
    assert(core_.onEngineThread());
    const JsonObject object = body.asObject();
    const JsonValue* mess = member(object, "mess");
    if (!mess)
        return;
    const JsonObject reply = mess->asObject();
    const JsonValue* typeValue = member(reply, "type");
    if (!typeValue)
        return;
    const std::string type = typeValue->asString();
    std::string streamId;
    if (const JsonValue* value = member(object, "streamId"))
        streamId = value->asString();
    else if (const JsonValue* peer = member(object, "peerId"))
        streamId = peer->asString();
    const JsonValue* publisherFlag = member(object, "ispublisher");
    const bool isPublisher = publisherFlag && publisherFlag->asBool();
    std::string connectionId = streams_.connectionOf(streamId);
    if (connectionId.empty())
        return;
    const StreamOwner owner = streams_.ownerOfConnection(connectionId);
    if (type == "answer") {
        const JsonValue* sdp = member(reply, "sdp");
        IMediaEngine* media = core_.mediaEngine();
        if (!media)
            return;
        if (!isPublisher)
            connectionId = core_.mapStreamToConnectionId(connectionId, kReceivingDirection);
        media->setRemoteAnswer(core_.roomId().c_str(), connectionId.c_str(),
                               sdp ? sdp->asString().c_str() : "", isPublisher);
    } else if (type == "ready") {
        handleReady(connectionId, owner.userId, owner.sourceId, isPublisher);
    }
}

void MediaNegotiation::handleReady(const std::string& connectionId, const std::string& uid,
                                   const std::string& sourceId, bool isPublisher) {
    ORVO_LOG_LINE(kSdkLogDebug) << "[callback] handleNegociationCMD ice ready connectionID="
                                << connectionId;
    core_.innerStreamState_i(
        isPublisher ? connectionId : core_.subscriptionRetryKey(connectionId), kStreamReady, 0);
    status_.onIceStatusChanged_i(kIceConnectionCompleted, connectionId);
    // A muted local camera stays muted on its new connection. A remote publisher's recorded
    // mute says nothing of this user's camera, even of the same source name.
    IMediaEngine* media = core_.mediaEngine();
    if (media && uid == core_.localUserId() &&
        remoteStreams_.getStreamMuteAttributes(connectionId, true))
        media->muteLocalVideoStream(true, connectionId.c_str(),
                                    core_.multiStreamEnabled() ? sourceId.c_str() : "");
}

void MediaNegotiation::OnRenegotiationNeeded_i(const std::string& connectionId) {
    assert(core_.onEngineThread());
    const StreamOwner owner = streams_.ownerOfConnection(connectionId);
    if (!streams_.record(connectionId))
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::OnRenegotiationNeeded connID: "
                               << connectionId << core_.logIds();
    // Only a local source can be published again; another user's connection is theirs to renew,
    // and the own library file is the server's stream, received like theirs.
    if (owner.userId != core_.localUserId() || owner.type == "media")
        return;
    // A camera's stream (in one-stream mode also the microphone's, which it carries) is
    // published anew through its source.
    if (LocalPublisher::carriesCamera(owner.type, core_.multiStreamEnabled())) {
        const std::string source = core_.multiStreamEnabled() ? owner.sourceId : std::string();
        core_.unpublish(source.c_str());
        core_.publish(source.c_str());
        return;
    }
    // Any other connection names no camera: publishing its source would put the camera, or a
    // camera named after it, on the air. It is published again as itself, as a retry does.
    core_.sendUnPublishCMD(false, connectionId, 0, true);
    if (IMediaEngine* media = core_.mediaEngine())
        media->closePublishConnection(connectionId.c_str());
    core_.sendPublishCMD(false, connectionId, owner.type, owner.sourceId, "");
}

} // namespace orvo
