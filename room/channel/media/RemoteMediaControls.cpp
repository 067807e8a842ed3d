/*
 * Turns requests about other members' media into signalling messages, stream attributes and
 * application callbacks. A public mute call posts its body to the engine thread, where a user is
 * resolved to a stream and then to a connection. The per-connection mute then sends the command,
 * updates the stream's record and reports the new state, in that order. The mute-all forms set
 * their flag first and then walk the connections that exist at that moment. Stream types are kept
 * per user with a default behind them, and become a spatial layer when sent.
 */
#include "room/channel/media/RemoteMediaControls.h"

#include "common/JsonObject.h"
#include "common/TextOrEmpty.h"
#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelContext.h"
#include "room/ConnectionId.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/streams/StreamMap.h"

#include <cassert>
#include <utility>
#include <vector>

namespace orvo {
namespace {

constexpr int kHighQualityStreamType = 1;

const char* flagText(bool value) {
    return value ? "1" : "0";
}

bool carriesAudio(const std::string& type) {
    return type == "video" || type == "audio";
}

} // namespace

void RemoteMediaControls::applyContext_i(const ChannelContext& context) {
    assert(core_.onEngineThread());
    // Entries are merged one by one, so users the context doesn't name keep their type, while the
    // default below is replaced outright.
    for (const auto& [uid, streamType] : context.remoteVideoStreamTypes)
        remoteVideoStreamTypes_[uid] = streamType;
    defaultRemoteVideoStreamType_.store(context.defaultRemoteVideoStreamType);
}

// ---------------------------------------------------------------- public operations

int RemoteMediaControls::muteAllRemoteAudioStreams(bool mute) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteAllRemoteAudioStreams, mute="
                               << flagText(mute) << core_.logIds();
    return postWithMediaEngine([this, mute] { muteAllRemoteAudioStreams_i(mute); });
}

int RemoteMediaControls::muteRemoteAudioStream(const char* uid, bool mute) {
    return postWithMediaEngine(
        [this, user = textOrEmpty(uid), mute] { muteRemoteAudioStream_i(user, mute); });
}

int RemoteMediaControls::muteAllRemoteVideoStreams(bool mute) {
    return postWithMediaEngine([this, mute] { muteAllRemoteVideoStreams_i(mute); });
}

int RemoteMediaControls::muteRemoteVideoStream(const char* uid, bool mute) {
    return postWithMediaEngine(
        [this, user = textOrEmpty(uid), mute] { muteRemoteVideoStream_i(user, mute); });
}

int RemoteMediaControls::muteRemoteVideoByStream(const char* connectionId, bool mute) {
    return postWithMediaEngine([this, connection = textOrEmpty(connectionId), mute] {
        muteRemoteVideoByStream_i(connection, mute);
    });
}

int RemoteMediaControls::postWithMediaEngine(std::function<void()> body) {
    // The hold taken here ends with the condition and doesn't last until the body runs. A body
    // that needs the engine therefore asks core_ for it again and copes with null.
    if (!core_.useMediaEngine())
        return kOrvoFailed;
    // The posted bodies capture this, so the object has to outlive whatever is still queued.
    core_.post(std::move(body));
    return kOrvoOk;
}

int RemoteMediaControls::setRemoteRenderMode(const char* target, int renderMode,
                                             int mirrorMode) {
    if (core_.currentJoinStep() != JoinStep::kJoined) {
        core_.onError(kOrvoErrNotJoined, "");
        return kOrvoFailed;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setRemoteRenderMode renderMode= "
                               << renderMode << " mirrorMode" << mirrorMode;
    // Kept in a local so that the engine stays held until its call has returned.
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return media ? media->setRemoteRenderMode(target, renderMode, mirrorMode) : kOrvoOk;
}

int RemoteMediaControls::setRemoteVideoStreamType(const char* uid, int streamType) {
    // Copied into a string at once, because the caller's pointer need not be valid any more when
    // the posted body runs.
    std::string user = textOrEmpty(uid);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setRemoteVideoStreamType uid=" << user
                               << " streamType=" << streamType;
    // Posted without asking for a media engine, so the choice is stored even before there is one.
    // The body's result is dropped; a caller that isn't joined learns it from onError only.
    core_.post([this, user = std::move(user), streamType] {
        setRemoteVideoStreamType_i(user, streamType);
    });
    return kOrvoOk;
}

int RemoteMediaControls::setRemoteDefaultVideoStreamType(int streamType) {
    ORVO_LOG_LINE(kSdkLogInfo)
        << "[invoke] OrvoEngineImpl::setRemoteDefaultVideoStreamType streamType=" << streamType;
    // The value is atomic and needs no posting. Streams already running are not switched;
    // remoteVideoStreamTypeFor reads the new default when it is next asked.
    defaultRemoteVideoStreamType_.store(streamType);
    return kOrvoOk;
}

// ---------------------------------------------------------------- stream types and layers

int32_t RemoteMediaControls::remoteVideoStreamTypeFor(const std::string& uid) const {
    assert(core_.onEngineThread());
    // A user's own choice wins, also when it asks for the low layer against a high default.
    const auto own = remoteVideoStreamTypes_.find(uid);
    // The presence of an entry decides, not its value: 0 is a valid stored choice, and testing for
    // non-zero would mistake it for no choice.
    return own != remoteVideoStreamTypes_.end() ? own->second
                                                : defaultRemoteVideoStreamType_.load();
}

int RemoteMediaControls::sendVideoLayerSwitch(const std::string& streamId, int streamType) {
    assert(core_.onEngineThread());
    JsonObject layer;
    layer["spatialLayer"] = static_cast<int32_t>(streamType == kHighQualityStreamType ? 2 : 1);
    layer["temporalLayer"] = static_cast<int32_t>(0);
    sendUpdateStream(streamId, "qualityLayer", std::move(layer));
    return kOrvoOk;
}

int RemoteMediaControls::setRemoteVideoStreamType_i(const std::string& uid, int streamType) {
    assert(core_.onEngineThread());
    // Stored before the join check so that a choice made too early isn't lost:
    // remoteVideoStreamTypeFor returns it later although this call reports an error.
    remoteVideoStreamTypes_[uid] = streamType;
    if (core_.currentJoinStep() != JoinStep::kJoined) {
        core_.onError(kOrvoErrNotJoined, "");
        return kOrvoErrNotJoined;
    }
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return kOrvoOk;
    const std::string streamId = userVideoStream(*media, uid);
    // A user without a usable video stream is no error: the choice stays stored and the result is
    // still 0.
    if (!streamId.empty())
        sendVideoLayerSwitch(streamId, streamType);
    return kOrvoOk;
}

// ---------------------------------------------------------------- remote audio

void RemoteMediaControls::muteAllRemoteAudioStreams_i(bool mute) {
    assert(core_.onEngineThread());
    // Set even when no connection exists yet. A later call for a single user changes that user's
    // connection but leaves this flag alone.
    muteAllRemoteAudio_.store(mute);
    // Read once, so all connections in the loop get the same value even if a callback or another
    // thread changes the flag meanwhile.
    const bool stored = muteAllRemoteAudio_.load();
    for (const std::string& connectionId : remoteConnectionsCarrying(false))
        muteRemoteAudioByStream_i(connectionId, stored);
}

void RemoteMediaControls::muteRemoteAudioStream_i(const std::string& uid, bool mute) {
    assert(core_.onEngineThread());
    // Built once because it is logged at up to three places, one of them inside the search below.
    const std::string line =
        std::string(" mute=") + flagText(mute) + " user:" + uid + core_.logIds();
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteRemoteAudioStream" << line;
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    // The user's first connection that carries audio; one without it is passed over.
    const std::string streamId = findRemoteStream(*media, [&](const StreamOwner& owner) {
        // Runs for each remote connection visited up to the match, other users' included, so one
        // call can log this several times.
        ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteRemoteAudioStream 1" << line;
        // The user is compared first, which spares the media engine questions about other users'
        // connections.
        return owner.userId == uid && carries(*media, owner, false);
    });
    if (streamId.empty())
        return;
    // Only the log line depends on the mode; the mute below runs in both.
    if (!core_.multiStreamEnabled())
        ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteRemoteAudioStream 2" << line;
    // The search yields a stream id, but the per-connection mute takes a connection id, so it is
    // translated back here.
    muteRemoteAudioByStream_i(streams_.connectionOf(streamId), mute);
}

void RemoteMediaControls::muteRemoteAudioByStream_i(const std::string& connectionId,
                                                    bool mute) {
    assert(core_.onEngineThread());
    // The result isn't used: when no stream carries the connection no command goes out, yet the
    // remaining steps still run.
    muteStream(connectionId, "audio", mute);
    ORVO_LOG_LINE(kSdkLogWarning) << "[invoke] muteRemoteAudioByStream connectionId="
                                  << connectionId << " mute=" << flagText(mute)
                                  << " cid=" << core_.roomId() << " uid=" << core_.localUserId();
    // A copy of the owner, taken before the report, since the application may call back in and
    // change the streams.
    const StreamOwner owner = streams_.ownerOfConnection(connectionId);
    // Written before the report, so code run from the callback already finds the new attribute.
    setStreamMuteAttribute(mute, connectionId, false);
    // Reported even if the attribute already had this value: muting twice gives state 0 with
    // reason 3 twice, and unmuting gives state 1 with reason 4.
    if (mute)
        core_.onRemoteAudioStateChanged(connectionId, owner.userId, kStateMuted, kReasonMuted, 0);
    else
        core_.onRemoteAudioStateChanged(connectionId, owner.userId, kStateResumed, kReasonResumed,
                                        0);
}

// ---------------------------------------------------------------- remote video

void RemoteMediaControls::muteAllRemoteVideoStreams_i(bool mute) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteAllRemoteVideoStreams, mute="
                               << flagText(mute) << " cid=" << core_.roomId()
                               << " uid=" << core_.localUserId();
    muteAllRemoteVideo_.store(mute);
    // One read for the whole loop, as for audio, so a change of the flag during the callbacks
    // can't split the connections.
    const bool stored = muteAllRemoteVideo_.load();
    for (const std::string& connectionId : remoteConnectionsCarrying(true))
        muteRemoteVideoByStream_i(connectionId, stored);
}

void RemoteMediaControls::muteRemoteVideoStream_i(const std::string& uid, bool mute) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteRemoteVideoStream, mute="
                               << flagText(mute) << " cid=" << core_.roomId() << " uid=" << uid;
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    // Stricter than the audio form: if the user's first video connection carries no video, nothing
    // is muted, even when a later connection would qualify.
    const std::string streamId = userVideoStream(*media, uid);
    if (!streamId.empty())
        muteRemoteVideoByStream_i(streams_.connectionOf(streamId), mute);
}

void RemoteMediaControls::muteRemoteVideoByStream_i(const std::string& connectionId,
                                                    bool mute) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::muteRemoteVideoByStream streamID="
                               << connectionId << " mute=" << flagText(mute)
                               << " cid=" << core_.roomId() << " uid=" << core_.localUserId();
    // Same order as for audio: command, attribute, report. The report also passes the owner's
    // type, which the audio one doesn't.
    muteStream(connectionId, "video", mute);
    const StreamOwner owner = streams_.ownerOfConnection(connectionId);
    setStreamMuteAttribute(mute, connectionId, true);
    if (mute)
        core_.onRemoteVideoStateChanged(owner.userId, owner.type, connectionId, kStateMuted,
                                        kReasonMuted);
    else
        core_.onRemoteVideoStateChanged(owner.userId, owner.type, connectionId, kStateResumed,
                                        kReasonResumed);
}

// ---------------------------------------------------------------- shared pieces

std::string RemoteMediaControls::findRemoteStream(
    IMediaEngine& media, const std::function<bool(const StreamOwner&)>& matches) const {
    // The remote test comes first, so a predicate never sees a local connection. It runs while the
    // iteration is open and must not add or remove streams.
    for (const auto& [streamId, owner] : streams_.byStreamId()) {
        if (media.isRemoteConnection(owner.connectionId.c_str()) && matches(owner))
            return streamId;
    }
    return std::string();
}

bool RemoteMediaControls::carries(IMediaEngine& media, const StreamOwner& owner,
                                  bool video) const {
    // An "audio" stream fails when video is asked for, while a "video" stream passes for both
    // kinds.
    if (video ? owner.type != "video" : !carriesAudio(owner.type))
        return false;
    // Outside multi-stream mode the type alone decides and the media engine isn't asked.
    if (!core_.multiStreamEnabled())
        return true;
    const char* connection = owner.connectionId.c_str();
    return video ? media.remoteConnectionHasVideo(connection)
                 : media.remoteConnectionHasAudio(connection);
}

std::string RemoteMediaControls::userVideoStream(IMediaEngine& media,
                                                 const std::string& uid) const {
    const std::string streamId = findRemoteStream(media, [&](const StreamOwner& owner) {
        return owner.userId == uid && owner.type == "video";
    });
    // The user's first video connection decides, whether or not it carries video.
    if (streamId.empty() || !carries(media, *streams_.find(streamId), true))
        return std::string();
    return streamId;
}

std::vector<std::string> RemoteMediaControls::remoteConnectionsCarrying(bool video) const {
    std::vector<std::string> connections;
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return connections;
    findRemoteStream(*media, [&](const StreamOwner& owner) {
        if (carries(*media, owner, video))
            connections.push_back(owner.connectionId);
        // Never matching makes the search visit all streams; its empty result is ignored and the
        // collected list is the outcome.
        return false;
    });
    return connections;
}

int RemoteMediaControls::muteStream(const std::string& connectionId, const std::string& kind,
                                    bool mute) {
    // The media server is addressed by stream id, while the callers hold connection ids.
    const std::string streamId = streams_.streamIdOf(connectionId);
    if (streamId.empty()) {
        ORVO_LOG_LINE(kSdkLogWarning)
            << "[invoke] muteStream failed. could not get stream for connID:" << connectionId
            << core_.logIds();
        return kOrvoFailed;
    }
    JsonObject muteStream;
    // The kind is the key, so {"audio": true} mutes the audio and says nothing about the video;
    // false unmutes.
    muteStream[kind] = mute;
    sendUpdateStream(streamId, "muteStream", std::move(muteStream));
    return kOrvoOk;
}

void RemoteMediaControls::setStreamMuteAttribute(bool mute, const std::string& connectionId,
                                                 bool video) {
    if (connectionId.empty())
        return;
    const char* key = video ? "mute_video" : "mute_audio";
    JsonObject* record = streams_.record(connectionId);
    if (!record)
        return;
    // A record without "attributes" is left as it is; the member is not created here.
    const auto attributes = record->find("attributes");
    if (attributes == record->end())
        return;
    JsonObject copy = attributes->second.asObject();
    const auto current = copy.find(key);
    // A missing key counts as not muted. Unmuting a stream that never had the key writes nothing,
    // while muting it adds the key as true.
    const bool currentValue = current != copy.end() && current->second.asBool();
    if (currentValue == mute)
        return;
    copy[key] = mute;
    // The edit was made on a copy, so the record changes only by this assignment, with its other
    // attributes carried over.
    attributes->second = std::move(copy);
}

void RemoteMediaControls::sendUpdateStream(const std::string& streamId, const char* configKey,
                                           JsonObject config) {
    // Built from the inside out. Stream "s1" with type 1 gives {"msg": {"config": {"qualityLayer":
    // {"spatialLayer": 2, "temporalLayer": 0}}}, "streamId": "s1", "type": "updatestream"}.
    JsonObject configuration;
    configuration[configKey] = std::move(config);
    JsonObject message;
    message["config"] = std::move(configuration);
    JsonObject body;
    body["msg"] = std::move(message);
    body["streamId"] = streamId;
    body["type"] = "updatestream";
    core_.signalling().sendSignalMessage(core_.roomId(), "signaling_message", JsonValue(body),
                                         false, "");
}

} // namespace orvo
