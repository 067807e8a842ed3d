/*
 * Publishes the local user's cameras, microphone, screen and files to the room and withdraws them
 * again. A publication takes its connection id from the media engine, is recorded and numbered,
 * and goes out as "publish"; the answer comes back to handlePublishResult with that number and
 * brings the stream id that a later "unpublish" needs. The tracked connections and those awaiting
 * an answer are shared under trackLock_, the stream infos under streamInfoLock_. For a rejoin,
 * clear(false) must run before the kept publications are sent again, since it saves their targets.
 */
#include "room/channel/streams/LocalPublisher.h"

#include "common/TextOrEmpty.h"
#include "common/RapidJsonReader.h"
#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ChannelErrors.h"
#include "room/ChannelStates.h"
#include "room/ConnectionId.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/StreamRetry.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/streams/RemoteStreams.h"
#include "room/channel/streams/StreamFailureNotice.h"
#include "room/channel/streams/StreamMap.h"
#include "room/reports/ChannelReports.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace orvo {
namespace {

// The answer code that ends a publication for good: handlePublishResult withdraws the connection,
// where other refusals leave it tracked.
constexpr int kAckPublishFatal = 8;
constexpr int kFakeKbps = 200;
constexpr int kFakeDurationSec = 60;
constexpr int kPublishDirection = 0;
// Multi-stream: the source id the microphone's own stream is published under.
constexpr char kMicrophoneSource[] = "audio";

// False for empty text as for text that does not parse, so callers leave the field out of the
// message in both cases.
bool parseJson(const std::string& text, JsonValue& value) {
    return !text.empty() && parseJsonWithRapidJson(text, value);
}

// An answer may be shorter than expected: an index past its end gives a shared null, which then
// fails the callers' string test. The null is static so that the returned reference outlives the
// call.
const JsonValue& element(const JsonArray& array, size_t index) {
    static const JsonValue kNull;
    return index < array.size() ? array[index] : kNull;
}

// A camera's or microphone's source is published again through publishedSources_; the test
// streams by their own channel.
bool keptForRejoin(const std::string& type) {
    return type == "screen" || type == "file" || type == "media";
}

} // namespace

// Sends nothing: the info is read when the source is next published. An empty source id is stored
// under the media engine's default camera, the key publishSource looks up after resolving an empty
// id the same way. A null info removes the entry, while an empty text replaces it.
void LocalPublisher::setPublishStreamInfo(const char* info, const char* sourceId) {
    std::string key = textOrEmpty(sourceId);
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (key.empty() && media)
        key = textOrEmpty(media->getDefaultVideoSourceId());
    CritScope lock(&streamInfoLock_);
    if (info)
        streamInfos_[key] = info;
    else
        streamInfos_.erase(key);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::setPublishStreamInfo sourceID" << key;
}

// Returns a copy, since the entry may be changed or erased by another thread once the lock is
// released. An unknown source gives an empty text, which publishAttributes treats as no info.
std::string LocalPublisher::streamInfoOf(const std::string& sourceId) {
    CritScope lock(&streamInfoLock_);
    auto it = streamInfos_.find(sourceId);
    return it == streamInfos_.end() ? std::string() : it->second;
}

void LocalPublisher::setToId(const std::string& connectionId, const std::string& toId) {
    if (!toId.empty())
        retry_.setPublishToId(connectionId, toId);
}

// A publication asked for anew, not a rejoin's: the microphone follows toId here, even when it was
// retargeted alone before.
int LocalPublisher::publish_internal(std::string sourceId, const std::string& toId) {
    return publishSource(std::move(sourceId), toId, false);
}

// Returns kSourceInUse for a source in use, kOrvoFailed without a media engine and 0 otherwise,
// also when the media engine names no connection and nothing is sent. The room's verdict comes
// later, in handlePublishResult. With `again` set, the microphone goes to its remembered target
// instead of toId.
int LocalPublisher::publishSource(std::string sourceId, const std::string& toId, bool again) {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    if (media && media->isSourceInUse("video", sourceId.c_str())) {
        ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::publish reject sourceID="
                                   << sourceId << core_.logIds();
        return kSourceInUse;
    }
    if (!media)
        return kOrvoFailed;
    if (sourceId.empty())
        sourceId = textOrEmpty(media->getDefaultVideoSourceId());
    const std::string streamInfo = streamInfoOf(sourceId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::publish sourceID=" << sourceId
                               << core_.logIds();
    const std::string& channelId = core_.roomId();
    const std::string& userId = core_.localUserId();
    // An empty target keeps the one the source has, as its connections do (setToId).
    std::string& savedTarget = publishedSources_[sourceId];
    if (!toId.empty())
        savedTarget = toId;
    // With multi-stream on, camera and microphone travel on a connection each, so one call can
    // send two "publish" messages, the camera's first. An empty source id here, when there is no
    // default camera either, publishes the microphone alone.
    if (core_.multiStreamEnabled()) {
        if (!sourceId.empty()) {
            const std::string video = textOrEmpty(media->videoConnectionIdForPublish(
                channelId.c_str(), userId.c_str(), sourceId.c_str()));
            if (!video.empty())
                publishOrRetarget(video, "video", sourceId, streamInfo, toId);
        }
        const std::string audio = textOrEmpty(media->audioConnectionIdForPublish(
            channelId.c_str(), userId.c_str(), sourceId.c_str()));
        if (audio.empty())
            return 0;
        // One microphone stream serves every camera of the user; it goes to the users of the
        // camera that brought it, unless retargeted alone since: a rejoin publishes it where it
        // went. One the room no longer has (refused, or left behind by a move into another
        // room) is published again, as a camera's is.
        const std::string microphoneTo = again && microphoneTarget_ ? *microphoneTarget_ : toId;
        if (isLive(audio)) {
            // Only the source that brought the microphone may move it. If "cam1" brought it to one
            // user, publishing "cam2" to another leaves it where it is; publishing "cam1" again
            // with a new target moves it.
            if (sourceId == microphoneSource_) {
                retargetLive(audio, microphoneTo);
                microphoneTarget_ = retry_.publishToId(audio);
            }
            return 0;
        }
        microphoneSource_ = sourceId;
        setToId(audio, microphoneTo);
        // Read back rather than copied from microphoneTo: setToId ignores an empty target, so the
        // connection may still have an earlier one, and that is the one to remember.
        microphoneTarget_ = retry_.publishToId(audio);
        sendPublishCMD(true, audio, "audio", kMicrophoneSource, streamInfo);
        return 0;
    }
    // One stream carries camera and microphone; the media engine still hears the video
    // connection asked for first.
    media->videoConnectionIdForPublish(channelId.c_str(), userId.c_str(), sourceId.c_str());
    const std::string audio = textOrEmpty(
        media->audioConnectionIdForPublish(channelId.c_str(), userId.c_str(), sourceId.c_str()));
    // The audio connection goes out under the type "video": publishBody then sets "audio" to true,
    // as multi-stream is off, and "video" by the source.
    if (!audio.empty())
        publishOrRetarget(audio, "video", sourceId, streamInfo, toId);
    return 0;
}

void LocalPublisher::publishOrRetarget(const std::string& connectionId, const std::string& type,
                                       const std::string& sourceId, const std::string& streamInfo,
                                       const std::string& toId) {
    if (!isLive(connectionId)) {
        // The target must be stored before sending, because publishBody takes "toID" from retry_
        // and not from an argument.
        setToId(connectionId, toId);
        sendPublishCMD(true, connectionId, type, sourceId, streamInfo);
        return;
    }
    retargetLive(connectionId, toId);
}

// For a connection the room already has or is about to answer for: only the target changes,
// without a second "publish". An empty target means no change, and an equal one needs no message.
void LocalPublisher::retargetLive(const std::string& connectionId, const std::string& toId) {
    if (!toId.empty() && toId != retry_.publishToId(connectionId))
        core_.sendChangeStreamToIDCMD(connectionId, toId);
}

// Needs a media engine, which publishBody checks before calling.
JsonObject LocalPublisher::publishAttributes(const std::string& type, const std::string& sourceId,
                                             const std::string& streamInfo) const {
    IMediaEngine* media = core_.mediaEngine();
    JsonObject attributes;
    JsonValue info;
    const bool infoParses = parseJson(streamInfo, info);
    // For a file, the members of its stream info become attributes themselves. This assignment
    // replaces the whole object, so it has to come first; the fields set below then win over
    // members of the same name.
    if ((type == "media" || type == "file") && infoParses && info.is(kJsonObject))
        attributes = info.asObject();
    const bool describesCamera = type == "video" || type == "audio" || type == "file";
    // A "file" stream carries its info twice: spread over the attributes above and whole under
    // "StreamInfo". A "media" stream has only the spread form, a camera or microphone only the
    // whole one.
    if (describesCamera && infoParses)
        attributes["StreamInfo"] = info;
    if (describesCamera) {
        attributes["mute_audio"] = media->isLocalAudioMuted();
        attributes["mute_video"] = media->isLocalVideoMuted(sourceId.c_str());
    }
    attributes["sourceid"] = sourceId;
    attributes["type"] = type;
    if (type != "audio") {
        int width = 0;
        int height = 0;
        int fps = 0;
        // Any non-zero result replaces all three values, so a partly filled format is never mixed
        // with the fallback.
        if (media->getSourceVideoFormat(sourceId.c_str(), type.c_str(), &width, &height, &fps) !=
            0) {
            width = kFallbackWidth;
            height = kFallbackHeight;
            fps = kFallbackFps;
        }
        attributes["videofps"] = int32_t{fps};
        attributes["videoheight"] = int32_t{height};
        attributes["videowidth"] = int32_t{width};
    }
    return attributes;
}

JsonObject LocalPublisher::publishBody(const std::string& connectionId, const std::string& type,
                                       const std::string& sourceId,
                                       const std::string& streamInfo) const {
    JsonObject body;
    if (core_.mediaEngine())
        body["attributes"] = publishAttributes(type, sourceId, streamInfo);
    // False only for a camera under multi-stream, whose sound goes over the microphone's own
    // connection.
    body["audio"] = type == "video" ? !core_.multiStreamEnabled() : true;
    body["data"] = false;
    if (type == "fake") {
        body["duration"] = int32_t{kFakeDurationSec};
        body["kbps"] = int32_t{kFakeKbps};
    }
    body["extensionId"] = connectionId;
    body["minVideoBW"] = int32_t{0};
    body["norecord"] = false;
    if (type == "screen")
        body["screen"] = true;
    body["state"] = type == "media" ? "url" : type == "fake" ? "fake" : "ms";
    body["superversion"] = int32_t{1};
    JsonValue toId;
    // The target is sent as parsed JSON, not as a string. An empty or unparsable target leaves
    // "toID" out of the message.
    if (parseJson(retry_.publishToId(connectionId), toId))
        body["toID"] = toId;
    // -1 stands for no codec chosen; the key is then absent.
    if (videoCodec_ != -1)
        body["vcodec"] = int32_t{videoCodec_};
    // A "media" stream is taken to have a picture unless ".mp3" occurs in its source: "song.mp3"
    // gives false, "clip.mp4" true. Screen, file and fake streams get no "video" key at all.
    if (type == "video")
        body["video"] = sourceId != "audio";
    else if (type == "media")
        body["video"] = sourceId.find(".mp3") == std::string::npos;
    else if (type == "audio")
        body["video"] = false;
    return body;
}

// With `track` set this starts a new publication with a number of its own; without it the message
// is a repeat for the publication already tracked. In both cases the body is recorded before it is
// sent.
void LocalPublisher::sendPublishCMD(bool track, const std::string& connectionId,
                                    const std::string& type, const std::string& sourceId,
                                    const std::string& streamInfo) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "sendPublishCMD(), connId: " << connectionId
                               << ", stream-type: " << type << ", source-id: " << sourceId
                               << ", streamInfo:" << streamInfo << core_.logIds();
    JsonObject body = publishBody(connectionId, type, sourceId, streamInfo);
    streams_.setRecord(connectionId, body);
    // The target is left empty here; clear fills it in when the channel leaves with a rejoin to
    // come.
    if (track && keptForRejoin(type))
        keptPublications_[connectionId] = KeptPublication{type, sourceId, streamInfo, ""};
    uint64_t publication = 0;
    {
        CritScope lock(&trackLock_);
        if (track) {
            // The number travels with the message and returns with its answer, so an answer to an
            // earlier publication of the same connection can be told apart. It is stored before
            // sending, so that the answer finds it.
            publication = ++lastPublication_;
            trackedConnections_[connectionId] = publication;
        } else {
            // Sent again for the tracked publication (a retry, a renegotiation): its answer
            // counts for it.
            auto tracked = trackedConnections_.find(connectionId);
            if (tracked != trackedConnections_.end())
                publication = tracked->second;
        }
        // Still 0 when a repeat finds its connection no longer tracked: no answer is awaited then,
        // and one that comes is handled as cancelled.
        if (publication != 0)
            awaitingAnswer_.insert(connectionId);
    }
    JsonValue second("");
    // A "media" stream names its source in the second argument; the other types send an empty text
    // there.
    if (type == "media") {
        streams_.setAttributeText(connectionId, streamInfo);
        second = sourceId;
    }
    core_.signalling().sendSignalMessage2(core_.roomId(), "publish", JsonValue(std::move(body)),
                                          second, true, connectionId, publication);
}

// Withdraws the source's camera connection and the user's microphone connection, whichever source
// is named. Without a media engine only the report is made. An empty source id means the default
// camera.
void LocalPublisher::unPublish_i(const std::string& sourceId) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::unPublish_i sourceID=" << sourceId
                               << core_.logIds();
    core_.reports().reportMediaEvent("media_pub", "unPublish", sourceId, sourceId, true);
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return;
    const std::string resolved =
        sourceId.empty() ? textOrEmpty(media->getDefaultVideoSourceId()) : sourceId;
    // Forgotten first, so that publishSourcesAgain does not bring the source back after a rejoin.
    publishedSources_.erase(resolved);
    const std::string& userId = core_.localUserId();
    // The media engine relies on the order: the video connection closes before its
    // "unpublish", the microphone's after.
    std::string video =
        textOrEmpty(media->videoConnectionIdOfSource(userId.c_str(), sourceId.c_str()));
    // The media engine may name no connection for a source that is still tracked here; the tracked
    // one is then withdrawn, or its stream would stay in the room.
    if (video.empty())
        video = trackedConnectionOf("video", resolved);
    if (!video.empty()) {
        media->closeConnection(video.c_str());
        core_.innerStreamState(video, kStreamRemoved, 0);
        sendUnPublishCMD(true, video, 0, true);
    }
    std::string audio = textOrEmpty(media->audioConnectionIdOfUser(userId.c_str()));
    // The microphone's connection is found by type alone, so the source passed here does not
    // matter.
    if (audio.empty())
        audio = trackedConnectionOf("audio", "");
    if (!audio.empty()) {
        core_.innerStreamState(audio, kStreamRemoved, 0);
        sendUnPublishCMD(true, audio, 0, true);
        media->closeConnection(audio.c_str());
        // In a live broadcast, a user whose microphone stream is withdrawn goes back to the
        // audience.
        if (core_.channelProfile() == kChannelProfileLiveBroadcasting)
            core_.setClientRole(kClientRoleAudience);
    }
}

// With `untrack` the publication is over: tracking, kept entry and remembered microphone target
// go. Without it, as after a drop by the server, the connection stays tracked and a repeated
// "publish" still counts for it. takeMapping also removes the stream id, after which isLive is
// false until the publish is sent again.
void LocalPublisher::sendUnPublishCMD(bool untrack, const std::string& connectionId, int reason,
                                      bool takeMapping) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "sendUnPublishCMD(), connId: " << connectionId << core_.logIds();
    if (untrack) {
        CritScope lock(&trackLock_);
        trackedConnections_.erase(connectionId);
        awaitingAnswer_.erase(connectionId);
    }
    // Kept apart from the block above so that the calls into the channel and the stream map run
    // without trackLock_.
    if (untrack) {
        keptPublications_.erase(connectionId);
        core_.ownPublicationWithdrawn(connectionId);
        std::string type;
        std::string sourceOfId;
        splitConnectionIdOfUser(connectionId, core_.localUserId(), type, sourceOfId);
        // Once the microphone's stream is withdrawn, its separate target no longer applies; the
        // next publication takes the target it is given.
        if (streams_.publishedSource(connectionId, sourceOfId) == kMicrophoneSource)
            microphoneTarget_.reset();
    }
    streams_.eraseRecord(connectionId);
    // An own stream the application heard published (the echo test receives it back) keeps its
    // id until the room's removal, which reports it unpublished and ends its reception.
    const bool awaitsRemoval = untrack && streams_.toldPublished(streams_.streamIdOf(connectionId));
    const std::string streamId = takeMapping && !awaitsRemoval
                                     ? streams_.takeStreamIdOf(connectionId)
                                     : streams_.streamIdOf(connectionId);
    // Without a stream id there is nothing to name in an "unpublish", as when the publish is still
    // unanswered. If its answer then brings an id, withdrawCancelledPublication sends the message
    // late.
    if (streamId.empty()) {
        ORVO_LOG_LINE(kSdkLogInfo) << "sendUnPublishCMD(), streamId is empty, connId: "
                                   << connectionId << core_.logIds();
        return;
    }
    sendUnpublish(streamId, reason);
}

void LocalPublisher::sendUnpublish(const std::string& streamId, int reason) {
    JsonObject second;
    second["reason"] = int32_t{reason};
    core_.signalling().sendSignalMessage2(core_.roomId(), "unpublish", JsonValue(streamId),
                                          JsonValue(std::move(second)), true, "");
}

bool LocalPublisher::isTracked(const std::string& connectionId) const {
    CritScope lock(&trackLock_);
    return trackedConnections_.count(connectionId) != 0;
}

// Searches the tracked connection ids by the type and source they are made of; empty when none
// matches. For "audio" the source is ignored. The id is returned as a copy, since the entry may go
// once the lock is released.
std::string LocalPublisher::trackedConnectionOf(const std::string& type,
                                                const std::string& sourceId) const {
    CritScope lock(&trackLock_);
    for (const auto& tracked : trackedConnections_) {
        std::string trackedType;
        std::string trackedSource;
        if (splitConnectionIdOfUser(tracked.first, core_.localUserId(), trackedType,
                                    trackedSource) &&
            trackedType == type && (type == "audio" || trackedSource == sourceId))
            return tracked.first;
    }
    return std::string();
}

// Being tracked is not enough. Published as 4, withdrawn and published again as 5, a connection is
// tracked when the answer to 4 arrives, but 4 differs from 5 and the answer is treated as
// cancelled.
bool LocalPublisher::isCurrentPublication(const std::string& connectionId,
                                          uint64_t publication) const {
    CritScope lock(&trackLock_);
    auto tracked = trackedConnections_.find(connectionId);
    return tracked != trackedConnections_.end() && tracked->second == publication;
}

// True while the room has the stream or may still accept it: tracked, and either awaiting an
// answer or holding a stream id. A tracked connection with neither was refused or dropped, so
// publishing its source sends a new "publish" instead of a retarget.
bool LocalPublisher::isLive(const std::string& connectionId) const {
    {
        CritScope lock(&trackLock_);
        if (trackedConnections_.count(connectionId) == 0)
            return false;
        if (awaitingAnswer_.count(connectionId) != 0)
            return true;
    }
    return !streams_.streamIdOf(connectionId).empty();
}

// Lists tracked connections without a stream id, both those still unanswered and those refused or
// dropped. The ids are copied under the lock and filtered after it, so the stream map is not asked
// while trackLock_ is held.
std::vector<std::string> LocalPublisher::connectionsWithoutStream() const {
    assert(core_.onEngineThread());
    std::vector<std::string> waiting;
    {
        CritScope lock(&trackLock_);
        for (const auto& tracked : trackedConnections_)
            waiting.push_back(tracked.first);
    }
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [this](const std::string& connectionId) {
                                     return !streams_.streamIdOf(connectionId).empty();
                                 }),
                  waiting.end());
    return waiting;
}

// Takes the answer to one "publish": its second element is the stream id, its third the error
// text. Success stores the id and starts the media negotiation; a failure is handled by stream
// type and code.
void LocalPublisher::handlePublishResult(const std::string& event, const JsonValue& json,
                                         const std::string& connectionId,
                                         uint64_t publication) {
    assert(core_.onEngineThread());
    std::string type;
    std::string sourceId;
    splitConnectionIdOfUser(connectionId, core_.localUserId(), type, sourceId);
    const JsonArray args = json.asArray();
    // Withdrawn, or withdrawn and published again before this answer came: the answer of the
    // publication published again is still to come.
    if (!isCurrentPublication(connectionId, publication)) {
        ORVO_LOG_LINE(kSdkLogError) << "OrvoChannelImpl::handlePublishResult publish stream "
                                       "failed,it's canceled by user. connectionID: "
                                    << connectionId << core_.logIds();
        withdrawCancelledPublication(event, args);
        return;
    }
    {
        CritScope lock(&trackLock_);
        awaitingAnswer_.erase(connectionId);
    }
    const int code = core_.checkAckResult(event, args);
    const JsonValue& assigned = element(args, 1);
    // An empty id names no stream either: nothing could unpublish or subscribe it.
    if (code == 0 && assigned.is(kJsonString) && !assigned.asString().empty()) {
        char line[512];
        std::snprintf(line, sizeof(line), "publish succeeded, connectionID = %s,  cid = %s, uid = %s",
                      connectionId.c_str(), core_.roomId().c_str(), core_.localUserId().c_str());
        ORVO_LOG_LINE(kSdkLogDebug) << line;
        const std::string streamId = assigned.asString();
        core_.reports().reportMediaEvent("media_pub", "publish succeed", streamId, streamId, true);
        // The id is stored before anyone is told: from here on isLive holds again, which it did
        // not once the awaited answer was struck off above.
        streams_.setStream(streamId, StreamOwner{connectionId, core_.localUserId(), type, sourceId});
        core_.ownPublicationAnswered(connectionId, true);
        core_.innerStreamState(connectionId, kStreamTrying, 0);
        if (type == "media")
            core_.onLibraryFileAccepted(connectionId);
        IMediaEngine* media = core_.mediaEngine();
        // No offer for a "media" stream: it was published with the state "url" and not as a stream
        // of the media engine.
        if (media && type != "media") {
            ORVO_LOG_LINE(kSdkLogInfo)
                << "OrvoChannelImpl::handlePublishResult,publish stream generateOffer, "
                   "connectionID: "
                << connectionId << core_.logIds();
            media->generateOffer(core_.roomId().c_str(), connectionId.c_str(), kPublishDirection,
                                 0);
        }
        return;
    }
    const std::string errMsg = args.size() > 2 ? args[2].asString() : std::string();
    ORVO_LOG_LINE(kSdkLogError)
        << "OrvoChannelImpl::handlePublishResult,publish stream failed,connectionID="
        << connectionId << " errMsg:" << errMsg << core_.logIds();
    // Code 0 gets this far only when the answer brought no usable stream id.
    if (code == 0)
        core_.onError(kChannelErrPublishFailed, errMsg);
    ORVO_LOG_LINE(kSdkLogError) << "OrvoChannelImpl::handlePublishResult,republish stream,connectionID="
                                << connectionId << core_.logIds();
    if (type == "media") {
        // The file does not play: a rejoin must not start it.
        keptPublications_.erase(connectionId);
        core_.onError(kChannelErrPublishFailed, errMsg);
        core_.onAVFileFromLibraryStatus(core_.localUserId(), sourceId, connectionId,
                                        RemoteStreams::kFileStatusPublishFailed);
    } else if (code == kAckPublishFatal) {
        core_.onError(kChannelErrPublishFatal, errMsg);
        core_.innerStreamState(connectionId, kStreamRemoved, kAckPublishFatal);
        // Heard of before a rejoin, the stream is gone: told before the withdrawal forgets it.
        core_.ownPublicationAnswered(connectionId, false);
        // A camera's stream goes through the source its publication named, so a rejoin does
        // not publish it again. Any other connection is withdrawn alone: through its source,
        // the microphone's stream would go instead.
        if (carriesCamera(type, core_.multiStreamEnabled())) {
            // The source is taken from the publication, as unPublish_i works by source and also
            // forgets it for a rejoin.
            unPublish_i(streams_.publishedSource(connectionId, sourceId));
        } else {
            if (IMediaEngine* media = core_.mediaEngine())
                media->closeConnection(connectionId.c_str());
            sendUnPublishCMD(true, connectionId, 0, true);
        }
    } else if (code != 1 && code != 2 && code != 6) {
        // Also reached by code 0 without an id. Codes 1, 2 and 6 change no stream state here.
        // Either way the connection stays tracked, so connectionsWithoutStream lists it.
        core_.innerStreamState(connectionId, kStreamError, kReasonAckFailed);
    }
    core_.ownPublicationAnswered(connectionId, false);
    core_.onPublishFailed();
}

void LocalPublisher::withdrawCancelledPublication(const std::string& event,
                                                  const JsonArray& args) {
    assert(core_.onEngineThread());
    // Withdrawn before this answer came, the source had no stream id to unpublish: the server
    // now holds a stream of it, which the room would see for as long as the user stays.
    const JsonValue& assigned = element(args, 1);
    // Only an accepted publication with an id left a stream behind; any other answer needs no
    // message.
    if (readAckResult(event, args).code != 0 || !assigned.is(kJsonString) ||
        assigned.asString().empty())
        return;
    sendUnpublish(assigned.asString(), 0);
}

// The server dropped a stream it had accepted. Unlike a withdrawal by the user, this leaves the
// publication tracked, so that a repeat of it is still recognised as current.
void LocalPublisher::handlePublishFailMsg(const JsonValue& body) {
    assert(core_.onEngineThread());
    const StreamFailureNotice notice =
        readStreamFailureNotice("publish_failed", body, streams_, core_.logIds());
    if (notice.connectionId.empty())
        return;
    // Another member's stream is not this channel's to unpublish or publish again.
    if (notice.userId != core_.localUserId()) {
        ORVO_LOG_LINE(kSdkLogWarning) << "[callback] publish_failed. stream-id: "
                                      << notice.streamId << " is not published here"
                                      << core_.logIds();
        return;
    }
    const std::string& streamId = notice.streamId;
    const bool forceDisconnect = notice.forceDisconnect;
    const std::string& connectionId = notice.connectionId;
    ORVO_LOG_LINE(kSdkLogWarning) << "[callback] publish_failed. stream-id: " << streamId
                                  << ". connection-id: " << connectionId << core_.logIds();
    // A forced disconnect is left out of the report, but the stream is given up in the same way.
    if (!forceDisconnect)
        core_.reports().reportMediaEvent("media_pub", "publish failed", streamId, streamId, false);
    // Takes the stream id away before the error state goes out, so whoever handles that state
    // finds the connection no longer live.
    sendUnPublishCMD(false, connectionId, kReasonServerDropped, true);
    core_.innerStreamState(connectionId, kStreamError, kReasonServerDropped);
}

void LocalPublisher::publishSourcesAgain() {
    assert(core_.onEngineThread());
    // Works on a copy, because publishSource writes to publishedSources_ while the loop runs.
    std::vector<std::pair<std::string, std::string>> sources(publishedSources_.begin(),
                                                             publishedSources_.end());
    // The source that brought the microphone goes first. With "cam1" and "cam2" stored and the
    // microphone brought by "cam2", publishing "cam1" first would make it the microphone's source,
    // and "cam2" could no longer move it.
    std::stable_partition(sources.begin(), sources.end(),
                          [this](const auto& source) { return source.first == microphoneSource_; });
    for (const auto& [sourceId, toId] : sources) {
        ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::publishAgainAfterRejoin sourceID="
                                   << sourceId << core_.logIds();
        publishSource(sourceId, toId, true);
    }
}

// Changes only what a rejoin will use and sends nothing. An unknown source is ignored, and an
// empty target is stored as given, unlike in setToId. The microphone is changed only while a
// target is remembered for it.
void LocalPublisher::retarget(const std::string& sourceId, const std::string& toId) {
    assert(core_.onEngineThread());
    auto published = publishedSources_.find(sourceId);
    if (published != publishedSources_.end())
        published->second = toId;
    if (sourceId == kMicrophoneSource && microphoneTarget_)
        microphoneTarget_ = toId;
}

void LocalPublisher::publishKeptAgain(
    const std::function<bool(const KeptPublication&)>& stillRuns) {
    assert(core_.onEngineThread());
    std::map<std::string, KeptPublication> kept;
    // sendPublishCMD enters each publication in keptPublications_ again, so the loop runs over a
    // map of its own. Entries that stillRuns turns down are dropped by this swap.
    kept.swap(keptPublications_);
    for (const auto& [connectionId, publication] : kept) {
        if (!stillRuns(publication))
            continue;
        ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::publishAgainAfterRejoin connectionID="
                                   << connectionId << core_.logIds();
        // The target clear saved goes back to retry_ first, where publishBody reads it for the new
        // message.
        setToId(connectionId, publication.toId);
        sendPublishCMD(true, connectionId, publication.type, publication.sourceId,
                       publication.streamInfo);
    }
}

// Sends no "unpublish". With tracking emptied, late answers count as cancelled and isLive is
// false, so a rejoin publishes instead of retargeting. forgetSources ends it all; without it the
// sources, the microphone's target and the kept publications stay for the rejoin.
void LocalPublisher::clear(bool forgetSources) {
    assert(core_.onEngineThread());
    {
        CritScope lock(&trackLock_);
        trackedConnections_.clear();
        awaitingAnswer_.clear();
    }
    if (forgetSources) {
        publishedSources_.clear();
        microphoneTarget_.reset();
        keptPublications_.clear();
        return;
    }
    // Read now rather than when publishing, so that retargets made since then are included.
    for (auto& [connectionId, publication] : keptPublications_)
        publication.toId = retry_.publishToId(connectionId);
}

} // namespace orvo
