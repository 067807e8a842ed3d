/*
 * Acts on the media engine's state reports for single connections. Both entry points map the
 * engine's name to the stream's connection on the calling thread and post a body that runs on the
 * engine thread. The ICE body splits by owner, into mutes announced for a local stream or settings
 * applied to a remote one. The connection body goes through the retry table first and sends an
 * unsubscribe or unpublish command only when the table accepts the failure.
 */
#include "room/channel/media/ConnectionStatus.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/ChannelStates.h"
#include "room/ConnectionRetryState.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/media/LocalStreamUpdates.h"
#include "room/channel/streams/RemoteStreams.h"
#include "room/channel/streams/StreamMap.h"

#include <cassert>

namespace orvo {

void ConnectionStatus::onIceStatusChanged(const std::string& connectionId, int state) {
    // Every state posted from here therefore differs from Completed and ends in the body right
    // after its log line; the actions there run for a Completed passed straight to
    // onIceStatusChanged_i.
    if (state == kIceConnectionCompleted)
        return;
    core_.post([this, connectionId = core_.mapConnectionToStreamId(connectionId), state] {
        onIceStatusChanged_i(state, connectionId);
    });
}

void ConnectionStatus::onConnectionStatusChanged(const std::string& connectionId, int status) {
    // The init capture is evaluated before the post, so the name is mapped as things stand when
    // the report arrives. The engine's own name travels along because the body compares the two.
    core_.post([this, streamConnection = core_.mapConnectionToStreamId(connectionId),
                connectionId, status] {
        onConnectionStatusChanged_i(status, streamConnection, connectionId);
    });
}

void ConnectionStatus::onIceStatusChanged_i(int state, const std::string& connectionId) {
    assert(core_.onEngineThread());
    const StreamOwner owner = streams_.ownerOfConnection(connectionId);
    const std::string& uid = owner.userId;
    const std::string& type = owner.type;
    const std::string streamId = streams_.streamIdOf(connectionId);
    ORVO_LOG_LINE(kSdkLogDebug) << "[callback] OrvoChannelImpl::onIceStatusChanged_i() connID:"
                                << connectionId << " status: " << iceConnectionStateName(state)
                                << core_.logIds();
    if (state != kIceConnectionCompleted || (type != "video" && type != "audio"))
        return;
    if (uid == core_.localUserId()) {
        if (core_.mediaEngine())
            announceLocalMutes(connectionId);
        return;
    }
    applyRemoteSettings(uid, type, connectionId, streamId, state);
}

// A kind without a mute flag is skipped, while a flagged kind is sent whatever its value: a video
// flag with attribute false calls updateStreamVideoAttr with false.
void ConnectionStatus::announceLocalMutes(const std::string& connectionId) {
    for (const bool video : {true, false}) {
        if (!remoteStreams_.getStreamMuteFlags(connectionId, video))
            continue;
        const bool muted = remoteStreams_.getStreamMuteAttributes(connectionId, video);
        if (video)
            localStreams_.updateStreamVideoAttr(connectionId, muted);
        else
            localStreams_.updateStreamAudioAttr(connectionId, muted);
        ORVO_LOG_LINE(kSdkLogDebug) << "[callback] OrvoChannelImpl::onIceStatusChanged_i() connID:"
                                    << connectionId << (video ? " videomute:" : " audiomute:")
                                    << (muted ? 1 : 0) << core_.logIds();
    }
}

void ConnectionStatus::applyRemoteSettings(const std::string& uid, const std::string& type,
                                           const std::string& connectionId,
                                           const std::string& streamId, int state) {
    // These two calls name the user, not the connection, and do not look at type, so an audio
    // connection that completes also mutes the user's video when that setting is on.
    if (core_.muteAllRemoteAudio())
        core_.muteRemoteAudioStream(uid.c_str(), true);
    if (core_.muteAllRemoteVideo())
        core_.muteRemoteVideoStream(uid.c_str(), true);
    // The user's own stream type wins over the default; an audio connection has no layers.
    if (!streamId.empty() && type == "video" &&
        core_.remoteVideoStreamTypeFor(uid) == kLowStreamType)
        core_.sendVideoLayerSwitch(streamId, kLowStreamType);
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::onIceStatusChanged connID:" << connectionId
                               << " status: " << iceConnectionStateName(state) << " user:" << uid
                               << core_.logIds();
    // Both kinds are checked whatever the connection's type, so a stream with both mutes set
    // produces two state reports.
    if (remoteStreams_.getStreamMuteAttributes(connectionId, true))
        core_.onRemoteVideoStateChanged(uid, type, connectionId, kRemoteStateStopped,
                                        kReasonRemoteMuted);
    if (remoteStreams_.getStreamMuteAttributes(connectionId, false))
        core_.onRemoteAudioStateChanged(connectionId, uid, kRemoteStateStopped,
                                        kReasonRemoteMuted, 0);
}

void ConnectionStatus::onConnectionStatusChanged_i(int status, const std::string& connectionId,
                                                   const std::string& mediaConnectionId) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::onConnectionStatusChanged connId: "
                               << connectionId << " status: " << connectionStatusName(status)
                               << core_.logIds();
    if (status != kMediaConnectionFailed)
        return;
    // The table takes a failure only of a connection that was Ready, so a repeated failure,
    // or one before Ready, goes no further.
    const bool receiving = mediaConnectionId != connectionId;
    const std::string key = receiving ? core_.subscriptionRetryKey(connectionId) : connectionId;
    const int reason = ConnectionRetryState::kReasonMediaFailed;
    if (!core_.innerStreamState_i(key, kStreamError, reason))
        return;
    // The side with an entry of its own is redone; a shared entry is retried as the stream's.
    const StreamOwner owner = streams_.ownerOfConnection(connectionId);
    // With equal names the key is connectionId itself, so a local owner's "video" stream is
    // unpublished. If the names differ and subscriptionRetryKey gives a key other than
    // connectionId, the stream is unsubscribed even when the local user owns it. A remote owner or
    // the type "media" leads to an unsubscribe in either case.
    if (key != connectionId || owner.userId != core_.localUserId() || owner.type == "media")
        core_.sendUnSubscribeCMD(connectionId, reason);
    else
        core_.sendUnPublishCMD(false, connectionId, reason, true);
}

} // namespace orvo
