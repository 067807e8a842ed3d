/*
 * Each request here starts with the joined check and ends in sendInRoom, which runs the sending
 * lambda while the channel is still in its room. In between the argument is checked and, for a
 * settings record, turned into a JSON object. Adding and removing also keep the shared
 * PushRemovals list in step, which CdnNotifications reads after a rejoin to decide which removals
 * to ask for again.
 */
#include "room/channel/messages/CdnPushRequests.h"

#include "common/BoundedText.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/channel/ChannelSignalling.h"
#include "room/channel/messages/MediaTypeNames.h"
#include "room/channel/messages/MessageArgs.h"
#include "room/channel/messages/PushRemovals.h"
#include "room/channel/messages/PushUrlMask.h"


namespace orvo {
// The joined check comes before the url check, so a null url on a channel that is not joined gives
// 113 with onError; on a joined channel it gives -1 and no callback.
int CdnPushRequests::addPublishStreamUrl(const char* url) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    if (!url || !*url)
        return kOrvoFailed;
    // The log gets the address only through maskPushUrl; the message below carries it whole.
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::addPublishStreamUrl url= "
                               << maskPushUrl(url) << core_.logIds();
    // Asked for again, the push is no removal to settle after a line loss.
    removals_.settle(url);
    return sendInRoom(core_, [&] {
        return core_.signalling().sendSignalMessage2(core_.roomId(), "addPublishStreamUrl",
                                                     JsonValue(url), JsonValue(JsonObject()),
                                                     false, "");
    });
}

int CdnPushRequests::removePublishStreamUrl(const char* url) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    if (!url || !*url)
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::removePublishStreamUrl url= "
                               << maskPushUrl(url) << core_.logIds();
    // Awaited before it goes out: its notice may come back at once.
    removals_.awaitRemoval(url);
    // Answered, so a refusal reaches the application (CdnNotifications::removalAnswered).
    const int sent = sendInRoom(core_, [&] {
        // The address is both the value and the tag, so the answer can be matched to its removal.
        // The last argument marks it as the application's own request, whose refusal is reported
        // rather than heard as removed.
        return core_.signalling().sendSignalMessage(core_.roomId(), "removePublishStreamUrl",
                                                    JsonValue(url), true, url,
                                                    PushRemovals::kAskedByApplication);
    });
    // A removal that was not handed over gets no notice. Left awaited, it would be asked for again
    // after the next rejoin, though the application was told that it failed.
    if (sent != kOrvoOk)
        removals_.settle(url);
    return sent;
}

std::string CdnPushRequests::defaultVideoSourceId() const {
    // The hold must last until the id is copied into the returned string, since the pointer comes
    // from the engine. Without an engine or an id the result is empty.
    const MediaEngineHold::Use media = core_.useMediaEngine();
    const char* id = media ? media->getDefaultVideoSourceId() : nullptr;
    return id ? id : "";
}

JsonObject CdnPushRequests::transcodingObject(const LiveTranscoding& settings) const {
    JsonObject object;
    object["width"] = settings.width;
    object["height"] = settings.height;
    object["videoBitrate"] = settings.videoBitrate;
    object["videoFramerate"] = settings.videoFramerate;
    object["videoGop"] = settings.videoGop;
    object["videoCodecProfile"] = settings.videoCodecProfile;
    object["backgroundColor"] = settings.backgroundColor;
    // This range also bounds the index into transcodingStreams below. A count of kMaxStreams + 1
    // is not shortened: "streamCount" goes out as 0 and the "transcodingStreams" key is absent,
    // while the other settings are sent as given.
    const bool withStreams =
        settings.streamCount >= 1 && settings.streamCount <= LiveTranscoding::kMaxStreams;
    object["streamCount"] = withStreams ? settings.streamCount : 0;
    if (withStreams) {
        JsonArray streams;
        for (int i = 0; i < settings.streamCount; ++i) {
            const TranscodingUser& user = settings.transcodingStreams[i];
            std::string sourceId = boundedTextOf(user.sourceID);
            if (sourceId.empty()) {
                // The comparison takes in audio too: type 1 without an id gets the default video
                // source and is still named "audio". Types 4 and 5 match neither branch and keep
                // an empty id.
                if (user.type <= kMediaTypeVideo)
                    sourceId = defaultVideoSourceId();
                else if (user.type == kMediaTypeScreen)
                    sourceId = "screen";
            }
            JsonObject entry;
            entry["height"] = user.height;
            entry["sourceID"] = std::move(sourceId);
            entry["type"] = mediaTypeName(user.type);
            entry["uid"] = boundedTextOf(user.uid);
            entry["width"] = user.width;
            entry["x"] = user.x;
            entry["y"] = user.y;
            entry["zOrder"] = user.zOrder;
            streams.push_back(JsonValue(std::move(entry)));
        }
        object["transcodingStreams"] = std::move(streams);
    }
    object["transcodingExtraInfo"] = boundedTextOf(settings.transcodingExtraInfo);
    object["audioSampleRate"] = settings.audioSampleRate;
    object["audioBitrate"] = settings.audioBitrate;
    object["audioChannels"] = settings.audioChannels;
    object["audioCodecProfile"] = settings.audioCodecProfile;
    return object;
}

int CdnPushRequests::setLiveTranscoding(const LiveTranscoding* settings) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    if (!settings)
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::setLiveTranscoding" << core_.logIds();
    // Built before the hand-over: it asks the media engine, which the gate must not wait on.
    const JsonValue transcoding(transcodingObject(*settings));
    // The lambda may capture locals by reference because sendInRoom runs it before returning.
    return sendInRoom(core_, [&] {
        return core_.signalling().sendSignalMessage(core_.roomId(), "setLiveTranscoding",
                                                    transcoding, false, "");
    });
}

int CdnPushRequests::setLiveTranscodingJson(const char* json) {
    if (const int refused = refuseUnlessJoinedToSend(core_))
        return refused;
    // The text itself is the application's and is not logged.
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::setLiveTranscodingJson"
                               << core_.logIds();
    JsonValue value;
    // A null text is stopped before the parser and, unlike a null record, reports onError.
    if (!json || !parseJson(json, value)) {
        core_.onError(kOrvoErrInvalidArgument, "");
        return kOrvoErrInvalidArgument;
    }
    // The value bypasses transcodingObject, so empty source ids are not filled in and the stream
    // count is not checked.
    return sendInRoom(core_, [&] {
        return core_.signalling().sendSignalMessage(core_.roomId(), "setLiveTranscoding", value,
                                                    false, "");
    });
}

} // namespace orvo
