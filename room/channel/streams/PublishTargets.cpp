/*
 * Changes which users receive the local user's publications while they run, for a whole source or
 * for one connection. Streams that already have an id get a "changeStreamToID" at once;
 * connections still waiting for one only have the target kept in the retry table, and
 * publishAcknowledged sends it when the answer arrives. The publisher is told as well, so a
 * publication made again after a rejoin goes to the same users. All checks run before the first
 * change, so a refused call leaves every target as it was.
 */
#include "room/channel/streams/PublishTargets.h"

#include "common/RapidJsonReader.h"
#include "include/OrvoBase.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/ConnectionId.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/StreamRetry.h"
#include "room/channel/messages/MessageArgs.h"
#include "room/channel/streams/LocalPublisher.h"
#include "room/channel/streams/StreamMap.h"

#include <cassert>

namespace orvo {
namespace {

// A "toID" text as the publish body writes it: empty for none or for a text that is not JSON.
std::string canonicalTarget(const std::string& toId) {
    JsonValue value;
    std::string text;
    // Reading the text and writing it again makes the comparison one of content, not of the
    // application's spacing.
    if (!toId.empty() && parseJsonWithRapidJson(toId, value))
        value.toJson(text);
    return text;
}

} // namespace

bool PublishTargets::isTargetText(const std::string& toId) {
    JsonValue value;
    // The reader of the publish body, so a target accepted here is never dropped there.
    return toId.empty() || parseJsonWithRapidJson(toId, value);
}

int PublishTargets::setPublishToID_i(std::string sourceId, const std::string& toId) {
    assert(core_.onEngineThread());
    if (const int refused = refuseUnlessJoined(core_))
        return refused;
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return kOrvoFailed;
    if (!isTargetText(toId))
        return kOrvoErrInvalidArgument;
    if (sourceId.empty())
        sourceId = textOrEmpty(media->getDefaultVideoSourceId());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::setPublishToID sourceID=" << sourceId
                               << " toID=" << toId << core_.logIds();
    // The match is on the source publishedSource gives for the connection, which need not be the
    // one in its id. The text was checked above, so no command here is refused for it.
    for (const StreamOwner& owner : streams_.streamsOfUser(core_.localUserId()))
        if (streams_.publishedSource(owner.connectionId, owner.sourceId) == sourceId)
            sendChangeStreamToIDCMD(owner.connectionId, toId);
    // A publication on its way has no stream to name yet: it keeps the target, which goes out
    // once its acknowledgement names the stream (publishAcknowledged).
    for (const std::string& connectionId : publisher_.connectionsWithoutStream()) {
        std::string type;
        std::string sourceOfId;
        splitConnectionIdOfUser(connectionId, core_.localUserId(), type, sourceOfId);
        if (streams_.publishedSource(connectionId, sourceOfId) == sourceId)
            retry_.setPublishToId(connectionId, toId);
    }
    publisher_.retarget(sourceId, toId);
    return kOrvoOk;
}

int PublishTargets::sendChangeStreamToIDCMD(const std::string& connectionId,
                                            const std::string& toId) {
    assert(core_.onEngineThread());
    JsonValue target;
    if (!toId.empty() && !parseJsonWithRapidJson(toId, target))
        return kOrvoErrInvalidArgument;
    // Kept before the stream id is looked up: without an id the call returns kOrvoFailed, yet
    // publishAcknowledged still finds the target.
    retry_.setPublishToId(connectionId, toId);
    const std::string streamId = streams_.streamIdOf(connectionId);
    if (streamId.empty())
        return kOrvoFailed;
    JsonObject body;
    body["streamId"] = streamId;
    body["toID"] = std::move(target);
    core_.signalling().sendSignalMessage(core_.roomId(), "changeStreamToID",
                                         JsonValue(std::move(body)), false, "");
    return kOrvoOk;
}

void PublishTargets::publishAcknowledged(const std::string& connectionId) {
    assert(core_.onEngineThread());
    const JsonObject* body = streams_.record(connectionId);
    if (!body || streams_.streamIdOf(connectionId).empty())
        return;
    std::string carried;
    if (const JsonValue* target = memberOf(*body, "toID"))
        target->toJson(carried);
    const std::string kept = retry_.publishToId(connectionId);
    // If "publish" carried {"a":1} and {"a":2} was kept meanwhile, the texts differ and the kept
    // one is sent; with equal texts nothing goes out.
    if (canonicalTarget(kept) != carried)
        sendChangeStreamToIDCMD(connectionId, kept);
}

} // namespace orvo
