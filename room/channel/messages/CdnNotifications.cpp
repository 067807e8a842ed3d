/*
 * Passes news about live push addresses and transcoding settings from the signalling to the
 * application's engine and channel handlers. A requested removal stays in removals_ until it is
 * settled by a removal event or by a refusal of the first request. settleRemovals goes through
 * what is still awaited and either reports an address as gone or asks again, and removalAnswered
 * reads the answer differently for such a repeated request.
 */
#include "room/channel/messages/CdnNotifications.h"

#include "common/BoundedText.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/messages/MediaTypeNames.h"
#include "room/channel/messages/MessageArgs.h"
#include "room/channel/messages/PushRemovals.h"
#include "room/channel/messages/PushUrlMask.h"

#include <algorithm>
#include <cassert>

namespace orvo {
namespace {

constexpr char kRemovalEvent[] = "removePublishStreamUrl";

// A missing member reads as 0, so the record can't tell an absent value from a zero one.
int32_t intOf(const JsonObject& object, const char* key) {
    const JsonValue* value = memberOf(object, key);
    return value ? value->asInt() : 0;
}

// The member's text into a NUL-terminated array, cut to fit.
template <size_t N>
void copyText(const JsonObject& object, const char* key, char (&field)[N]) {
    copyBoundedText(field, N, memberText(object, key));
}

} // namespace

bool CdnNotifications::ignored() const {
    return !core_.cdnLivePusher();
}

void CdnNotifications::reportUrl(bool added, const std::string& url) {
    IOrvoChannel* channel = core_.notifier().channel();
    // Both lambdas capture locals by reference, so notify has to run them before it returns.
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) {
            if (added)
                h->onAddPublishStreamUrl(url.c_str());
            else
                h->onRemovePublishStreamUrl(url.c_str());
        },
        [&](IOrvoChannelEventHandler* h) {
            if (added)
                h->onAddPublishStreamUrl(channel, url.c_str());
            else
                h->onRemovePublishStreamUrl(channel, url.c_str());
        });
}

void CdnNotifications::handleAddLivingUrlEvent(const JsonValue& body) {
    assert(core_.onEngineThread());
    if (ignored())
        return;
    const JsonObject object = body.asObject();
    const JsonValue* url = memberOf(object, "url");
    // An event without "url" is still reported, with an empty address.
    const std::string text = url ? url->asString() : std::string();
    // Only the log gets the masked address; the application receives the full text.
    ORVO_LOG_LINE(kSdkLogInfo)
        << "[callback] OrvoChannelImpl::handleAddLivingUrlEvent onAddPublishStreamUrl url= "
        << maskPushUrl(text) << core_.logIds();
    reportUrl(true, text);
}

void CdnNotifications::handleRemoveLivingUrlEvent(const JsonValue& body) {
    assert(core_.onEngineThread());
    const std::string text = body.asString();
    // Settled before the ignored check, so the entry goes even when the application isn't told.
    // Otherwise settleRemovals would keep asking for an address already removed.
    removals_.settle(text);
    if (ignored())
        return;
    ORVO_LOG_LINE(kSdkLogInfo)
        << "[callback] OrvoChannelImpl::handleRemoveLivingUrlEvent onRemovePublishStreamUrl url= "
        << maskPushUrl(text) << core_.logIds();
    reportUrl(false, text);
}

void CdnNotifications::settleRemovals(bool listed, const std::vector<std::string>& urls) {
    assert(core_.onEngineThread());
    for (const std::string& url : removals_.awaitedUrls()) {
        // Checked on each turn because a callback from the previous one may have ended the join.
        // The addresses not reached stay awaited.
        if (!core_.stillJoined())
            return;
        // With A and B awaited and urls holding only B, A is reported as removed and B is asked
        // for again. Without a list, absence proves nothing and both are asked for again.
        if (listed && std::find(urls.begin(), urls.end(), url) == urls.end()) {
            handleRemoveLivingUrlEvent(JsonValue(url));
            continue;
        }
        ORVO_LOG_LINE(kSdkLogInfo)
            << "OrvoChannelImpl::settleRemovals removePublishStreamUrl again url= "
            << maskPushUrl(url) << core_.logIds();
        // The kAskedAgain mark is what lets removalAnswered take a refusal of this request as a
        // removal.
        core_.signalling().sendSignalMessage(core_.roomId(), "removePublishStreamUrl",
                                             JsonValue(url), true, url, PushRemovals::kAskedAgain);
    }
}

void CdnNotifications::removalAnswered(const std::string& url, const JsonArray& args,
                                       uint64_t asked) {
    assert(core_.onEngineThread());
    // Success settles nothing here: the address stays awaited until the removal event or
    // settleRemovals deals with it.
    if (readAckResult(kRemovalEvent, args).code == 0)
        return;
    if (asked == PushRemovals::kAskedAgain) {
        // A refused repeat is taken to mean that the push is already gone. The check avoids a
        // second report when the removal event came first.
        if (removals_.awaited(url))
            handleRemoveLivingUrlEvent(JsonValue(url));
        return;
    }
    // The push stays where it is: no rejoin asks for it again, and the application hears why.
    removals_.settle(url);
    core_.checkAckResult(kRemovalEvent, args);
}

LiveTranscoding CdnNotifications::transcodingRecord(const JsonValue& body) {
    const JsonObject object = body.asObject();
    LiveTranscoding record;
    record.width = intOf(object, "width");
    record.height = intOf(object, "height");
    record.videoBitrate = intOf(object, "videoBitrate");
    record.videoFramerate = intOf(object, "videoFramerate");
    record.videoGop = intOf(object, "videoGop");
    record.videoCodecProfile = intOf(object, "videoCodecProfile");
    const JsonValue* color = memberOf(object, "backgroundColor");
    record.backgroundColor = color ? color->asUInt() : 0;
    int32_t count = intOf(object, "streamCount");
    const JsonValue* streams = memberOf(object, "transcodingStreams");
    // The count is used only from 1 to kMaxStreams and with a list present, which also keeps the
    // loop inside the record's fixed array.
    if (count < 1 || count > LiveTranscoding::kMaxStreams || !streams)
        count = 0;
    const JsonArray list = count > 0 ? streams->asArray() : JsonArray();
    // Cut to the entries really sent: a streamCount of 3 with two entries gives 2, while a
    // streamCount of 0 gives 0 whatever the list holds.
    count = std::min<int32_t>(count, static_cast<int32_t>(list.size()));
    record.streamCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const JsonObject stream = list[static_cast<size_t>(i)].asObject();
        TranscodingUser& user = record.transcodingStreams[i];
        copyText(stream, "uid", user.uid);
        const JsonValue* type = memberOf(stream, "type");
        user.type = mediaTypeFromName(type ? type->asString() : std::string());
        copyText(stream, "sourceID", user.sourceID);
        user.x = intOf(stream, "x");
        user.y = intOf(stream, "y");
        user.width = intOf(stream, "width");
        user.height = intOf(stream, "height");
        user.zOrder = intOf(stream, "zOrder");
    }
    copyText(object, "transcodingExtraInfo", record.transcodingExtraInfo);
    record.audioSampleRate = intOf(object, "audioSampleRate");
    record.audioBitrate = intOf(object, "audioBitrate");
    record.audioChannels = intOf(object, "audioChannels");
    record.audioCodecProfile = intOf(object, "audioCodecProfile");
    return record;
}

void CdnNotifications::handleSetLiveTranscoding(const JsonValue& body) {
    assert(core_.onEngineThread());
    if (ignored())
        return;
    const LiveTranscoding record = transcodingRecord(body);
    IOrvoChannel* channel = core_.notifier().channel();
    // The handlers get a pointer to a local record, valid only during the call; they must copy
    // what they want to keep.
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) { h->onSetLiveTranscoding(&record); },
        [&](IOrvoChannelEventHandler* h) { h->onSetLiveTranscoding(channel, &record); });
}

} // namespace orvo
