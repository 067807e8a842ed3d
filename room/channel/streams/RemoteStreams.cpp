/*
 * Turns the server's stream announcements, withdrawals and attribute changes into entries of the
 * stream tables, media subscriptions and application events. An announcement fills the tables
 * first, then subscribes and notifies; a withdrawal closes the reception and reports the stopped
 * states while the entries still exist, then erases them and notifies. Mute flags live inside the
 * "attributes" object of the connection's record, which the update handler writes and the mute
 * readers look up. Application callbacks may leave the channel and empty the tables, so the
 * handlers work on copies of the owner data.
 */
#include "room/channel/streams/RemoteStreams.h"

#include "common/JsonFields.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelStates.h"
#include "room/ConnectionId.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/messages/MediaTypeNames.h"
#include "room/channel/streams/StreamMap.h"
#include "room/channel/streams/Subscriptions.h"

#include <algorithm>
#include <cassert>
#include <optional>

namespace orvo {
namespace {

// Given to mapStreamToConnectionId on a withdrawal, to get the id under which the media engine is
// asked to close the reception.
constexpr int kSubscribeDirection = 1;

} // namespace

void RemoteStreams::handleAddStreamEvent(const JsonValue& record) {
    assert(core_.onEngineThread());
    // A copy of the record's fields, since it is moved into the stream table further down; the
    // pointers into it must not be used after that move.
    JsonObject object = record.asObject();
    const JsonValue* idValue = memberOf(object, "id");
    const JsonValue* connectionValue = memberOf(object, "extensionId");
    const std::string streamId = idValue ? idValue->asString() : std::string();
    const std::string connectionId = connectionValue ? connectionValue->asString() : std::string();
    if (streamId.empty() || connectionId.empty()) {
        ORVO_LOG_LINE(kSdkLogWarning)
            << "OrvoChannelImpl::handleAddStreamEvent(), dropped a stream without id or "
               "extensionId"
            << core_.logIds();
        return;
    }
    StreamOwner owner;
    owner.connectionId = connectionId;
    // The server names the owner; splitting the connection id would misread a user id that
    // holds ':' and let one member's stream pass for another's.
    const JsonValue* user = memberOf(object, "user");
    if (user && user->is(kJsonString)) {
        owner.userId = user->asString();
        // A connection id that does not split with the named user is refused before any table
        // changes, so a bad announcement cannot replace the stream of another member.
        if (!splitConnectionIdOfUser(connectionId, owner.userId, owner.type, owner.sourceId)) {
            ORVO_LOG_LINE(kSdkLogWarning)
                << "OrvoChannelImpl::handleAddStreamEvent(), dropped stream " << streamId
                << ": its connection " << connectionId << " is not its user's" << core_.logIds();
            return;
        }
    } else {
        // Without a "user" text the connection id is the only word of the owner, so the user id is
        // taken from it.
        parseConnectionId(connectionId, owner.userId, owner.type, owner.sourceId);
    }
    std::string attributesText;
    // Another user's library file listed by a join's or a rejoin's answer: its record holds
    // the pause the server keeps for it, the only word of it until the next change.
    std::optional<bool> filePaused;
    if (const JsonValue* attributes = memberOf(object, "attributes")) {
        attributes->toJson(attributesText);
        if (owner.type == "media" && owner.userId != core_.localUserId()) {
            const JsonObject fields = attributes->asObject();
            if (const JsonValue* pause = memberOf(fields, "pause"))
                filePaused = pause->asBool();
        }
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::handleAddStreamEvent(), sid: " << streamId
                               << " connID: " << connectionId << " attr: " << attributesText
                               << " user:" << owner.userId << core_.logIds();
    // Copied before owner is moved into the table: the rest of the method still needs both.
    const std::string uid = owner.userId;
    const std::string type = owner.type;
    // A member's connection carries one stream: a new stream id for it (announced before the
    // server's removal of the old one) takes the old one's place, so the new one is subscribed
    // and the old one's removal, when it comes, finds nothing to close or report.
    if (uid != core_.localUserId())
        streams_.takeStreamIdOf(connectionId);
    streams_.setStream(streamId, std::move(owner));
    streams_.setAttributeText(connectionId, std::move(attributesText));
    // The own stream keeps the "publish" body recorded for it.
    if (uid != core_.localUserId())
        streams_.setRecord(connectionId, std::move(object));
    streams_.setSubStatsSentMs(connectionId, 0);
    // Passed on only after the stream and its record are stored, so whoever handles the pause can
    // already look the connection up.
    if (filePaused)
        core_.onLibraryFilePauseListed(connectionId, *filePaused);
    // The local user's own streams end here, neither subscribed nor announced. Streams the channel
    // receives back do not count as such and go on like a remote one.
    if (core_.isLocalUserStream(uid, type))
        return;
    // Holding back one kind is not enough to skip the subscription: with audio muted and video
    // not, the stream is still subscribed. Only both together leave it out.
    if (!(core_.muteAllRemoteAudio() && core_.muteAllRemoteVideo()))
        subscriptions_.sendSubscribeCMD(connectionId);
    // Marked before the callbacks, which may leave the channel; no table is touched after them.
    streams_.markToldPublished(streamId);
    notifyStream(true, uid, type, connectionId);
}

void RemoteStreams::handleRemoveStreamEvent(const JsonValue& body) {
    assert(core_.onEngineThread());
    const std::string streamId = memberText(body.asObject(), "id");
    const StreamOwner* found = streams_.find(streamId);
    // An unknown id ends here without any event, as when a newer stream has taken over the
    // connection.
    if (!found)
        return;
    // A copy, because the callbacks below can empty the table that found points into; the three
    // references then stay valid to the end.
    const StreamOwner owner = *found;
    const std::string& connectionId = owner.connectionId;
    const std::string& uid = owner.userId;
    const std::string& type = owner.type;
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::handleRemoveStreamEvent(), sid: " << streamId
                               << " connectionID: " << connectionId << core_.logIds();
    const bool own = uid == core_.localUserId();
    // An own stream the channel receives back (a library file, the echo test's streams) ends
    // its reception as another user's does.
    const bool received = !own || !core_.isLocalUserStream(uid, type);
    // Without a media engine there is nothing to close or unsubscribe, but the events and the
    // clean-up below still take place.
    if (IMediaEngine* media = core_.mediaEngine()) {
        if (!own || type == "media")
            core_.innerStreamState(connectionId, kStreamRemoved, 0);
        if (received) {
            // The engine is asked to close its connection before the server is told of the
            // unsubscription. The mapped id is a temporary that lives until closeConnection
            // returns.
            media->closeConnection(
                core_.mapStreamToConnectionId(connectionId, kSubscribeDirection).c_str());
            subscriptions_.sendUnSubscribeCMD(connectionId, 0);
        }
    }
    // An own stream received back (the echo test's) drops the entry of its subscription.
    const std::string subscriptionKey = core_.subscriptionRetryKey(connectionId);
    // When the key equals the connection id there is no separate entry to drop, so nothing is done
    // a second time.
    if (own && subscriptionKey != connectionId)
        core_.innerStreamState(subscriptionKey, kStreamRemoved, 0);
    // A library file, the local user's too, is reported by its file status alone, not by the video
    // and audio states.
    if (type == "media") {
        core_.onAVFileFromLibraryStatus(uid, owner.sourceId, connectionId, kFileStatusWithdrawn);
    } else if (!own) {
        ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::handleRemoveStreamEvent() sid: " << streamId
                                   << " connID: " << connectionId << " state: " << 0
                                   << " reason: " << kReasonRemoteWithdrawn << core_.logIds();
        if (type != "audio")
            core_.onRemoteVideoStateChanged(uid, type, connectionId, kRemoteStateStopped,
                                            kReasonRemoteWithdrawn);
        const bool multiStream = core_.multiStreamEnabled();
        // In one-stream mode the sound ends with the video stream, so removing a "video"
        // connection reports both states as stopped. In multi-stream mode "video" reports video
        // only and "audio" reports audio only.
        if ((type == "audio" && multiStream) || (type == "video" && !multiStream))
            core_.onRemoteAudioStateChanged(connectionId, uid, kRemoteStateStopped, 0, 0);
    }
    // A leave from a state callback above emptied the tables: its room is told nothing more.
    if (!core_.stillJoined())
        return;
    // Erased only after the state events, so their handlers can still look the stream up; by the
    // time of the unpublished event the entries are gone.
    streams_.eraseStream(streamId);
    streams_.eraseRecord(connectionId);
    streams_.eraseSubStats(connectionId);
    notifyStream(false, uid, type, connectionId);
}

void RemoteStreams::handleUpdateStreamMsg(const JsonValue& body) {
    assert(core_.onEngineThread());
    const JsonObject object = body.asObject();
    const JsonValue* attrsValue = memberOf(object, "attrs");
    if (!attrsValue)
        return;
    const JsonObject attrs = attrsValue->asObject();
    const std::string streamId = memberText(object, "id");
    const StreamOwner* found = streams_.find(streamId);
    if (!found)
        return;
    // Copied for the same reason as in a withdrawal: the events below run application code that
    // can change the table.
    const StreamOwner owner = *found;
    const std::string& connectionId = owner.connectionId;
    const std::string& uid = owner.userId;
    const std::string& type = owner.type;
    // The local user's own camera and microphone streams skip this block and match nothing below,
    // so their attribute changes raise no event.
    if ((type == "video" || type == "audio") && uid != core_.localUserId()) {
        if (const JsonValue* muteVideo = memberOf(attrs, "mute_video")) {
            const bool muted = muteVideo->asBool();
            // Stored before the event, so a handler that asks getStreamMuteAttributes reads the
            // new flag. On an "audio" connection the video flag is only stored, with no event.
            storeAttribute(connectionId, "mute_video", muted);
            if (type == "video") {
                ORVO_LOG_LINE(kSdkLogInfo)
                    << "OrvoChannelImpl::handleUpdateStreamMsg() sid: " << streamId
                    << " conntionID: " << connectionId << " mutevideo=" << (muted ? 1 : 0)
                    << core_.logIds();
                core_.onRemoteVideoStateChanged(
                    uid, type, connectionId, muted ? kRemoteStateStopped : kRemoteStateRunning,
                    muted ? kReasonRemoteMuted : kReasonRemoteUnmuted);
            }
        }
        if (const JsonValue* muteAudio = memberOf(attrs, "mute_audio")) {
            const bool muted = muteAudio->asBool();
            storeAttribute(connectionId, "mute_audio", muted);
            const int state = muted ? kRemoteStateStopped : kRemoteStateRunning;
            const int reason = muted ? kReasonRemoteMuted : kReasonRemoteUnmuted;
            ORVO_LOG_LINE(kSdkLogInfo)
                << "handleUpdateStreamMsg(), call onRemoteAudioStateChanged(), sid: " << streamId
                << " connID: " << connectionId << " state: " << state << " reason: " << reason
                << core_.logIds();
            // Unlike the video flag, this one is reported for both connection types.
            core_.onRemoteAudioStateChanged(connectionId, uid, state, reason, 0);
        }
        // Only stored, with no event; getStreamFileMute reads it.
        if (const JsonValue* muteFile = memberOf(attrs, "mute_file"))
            storeAttribute(connectionId, "mute_file", muteFile->asBool());
        return;
    }
    if (type != "media")
        return;
    // Pause and position are independent: a message with both reports the status first and the
    // progress after it. Neither is written to the stored attributes here.
    if (const JsonValue* pause = memberOf(attrs, "pause"))
        core_.onAVFileFromLibraryStatus(uid, owner.sourceId, connectionId,
                                        pause->asBool() ? kFileStatusPaused : kFileStatusResumed);
    // A negative position is raised to 0, so -1 is reported as 0.
    if (const JsonValue* position = memberOf(attrs, "position"))
        core_.onAVFileFromLibraryProgress(uid, owner.sourceId, connectionId,
                                          std::max<int64_t>(position->asInt64(), 0));
}

void RemoteStreams::notifyStream(bool published, const std::string& uid, const std::string& type,
                                 const std::string& connectionId) {
    const char* kind = published ? "onUserPublished() " : "onUserUnpublished() ";
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::" << kind
                               << "connectionID=" << connectionId << " mediatype=" << type
                               << " user:" << uid << core_.logIds();
    const int mediaType = mediaTypeFromName(type);
    // Both lambdas capture the arguments and mediaType by reference, so they must have run by the
    // time notify returns; keeping them for later would leave dangling references.
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) {
            if (published)
                h->onUserPublished(uid.c_str(), mediaType, connectionId.c_str());
            else
                h->onUserUnpublished(uid.c_str(), mediaType, connectionId.c_str());
        },
        [&](IOrvoChannelEventHandler* h) {
            IOrvoChannel* channel = core_.notifier().channel();
            if (published)
                h->onUserPublished(channel, uid.c_str(), mediaType, connectionId.c_str());
            else
                h->onUserUnpublished(channel, uid.c_str(), mediaType, connectionId.c_str());
        });
}

void RemoteStreams::storeAttribute(const std::string& connectionId, const char* key, bool value) {
    JsonObject* record = streams_.record(connectionId);
    if (!record)
        return;
    auto attributes = record->find("attributes");
    // The flag is dropped when the record has no "attributes" object; none is created, so the
    // readers go on answering as if the key were absent.
    if (attributes == record->end() || !attributes->second.is(kJsonObject))
        return;
    // The object is copied, changed and put back whole, which keeps the other keys:
    // {"mute_audio":false} with "mute_video" set to true ends up holding both.
    JsonObject updated = attributes->second.asObject();
    updated[key] = value;
    attributes->second = std::move(updated);
}

std::optional<bool> RemoteStreams::attribute(const std::string& connectionId,
                                             const char* key) const {
    // An empty result means that no flag is known, which differs from a stored false. The callers
    // choose: the mute readers turn it into false, getStreamMuteFlags reports the difference.
    const JsonObject* record = streams_.record(connectionId);
    if (!record)
        return std::nullopt;
    auto attributes = record->find("attributes");
    if (attributes == record->end() || !attributes->second.is(kJsonObject))
        return std::nullopt;
    const JsonObject object = attributes->second.asObject();
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return it->second.asBool();
}

bool RemoteStreams::getStreamMuteAttributes(const std::string& connectionId, bool video) const {
    return attribute(connectionId, video ? "mute_video" : "mute_audio").value_or(false);
}

bool RemoteStreams::getStreamFileMute(const std::string& connectionId) const {
    return attribute(connectionId, "mute_file").value_or(false);
}

bool RemoteStreams::getStreamMuteFlags(const std::string& connectionId, bool video) const {
    // A stored false gives true here, since only the presence of the key counts.
    return attribute(connectionId, video ? "mute_video" : "mute_audio").has_value();
}

void RemoteStreams::setStreamMuteAttribute(bool mute, const std::string& connectionId,
                                           bool video) {
    const char* key = video ? "mute_video" : "mute_audio";
    // Setting false on an absent key writes nothing, so getStreamMuteFlags keeps answering false
    // for it; setting true adds the key. A flag that already has the value is not written again.
    if (attribute(connectionId, key).value_or(false) != mute)
        storeAttribute(connectionId, key, mute);
}

} // namespace orvo
