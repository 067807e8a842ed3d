/*
 * Passes room messages straight from the calling thread to the default channel. Each message
 * operation wraps its channel call in a lambda and gives it to forward, which holds the channel,
 * runs the lambda and returns its answer. The arguments go on untested, null pointers included.
 * mediaEngineExtension is the exception: it needs no channel and goes to the media engine.
 */
#include "room/engine/RoomMessages.h"

#include "platform/avcore/IMediaEngine.h"
#include "room/OrvoChannelImpl.h"
#include "room/channel/ApplicationCallHold.h"
#include "room/engine/ChannelMap.h"

namespace orvo {

// The lambda runs before forward returns, which is why the callers can capture their arguments by
// reference. A Call that was stored or posted would be left with dangling references.
template <class Call>
int RoomMessages::forward(Call&& call) {
    // A message the channel refused is not reported as sent: the answer is the channel's.
    const ApplicationCallHold held(mediaEngine_, channels_);
    // The channel pointer comes from held and must not be used after it goes out of scope. Without
    // a default channel the message is dropped and the caller still gets kOrvoOk.
    if (OrvoChannelImpl* channel = held.channel())
        return call(*channel);
    return kOrvoOk;
}

int RoomMessages::setProperty(const char* id, const char* toID, const char* propertiesJson) {
    return forward([&](OrvoChannelImpl& c) { return c.setProperty(id, toID, propertiesJson); });
}
int RoomMessages::sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) {
    return forward([&](OrvoChannelImpl& c) { return c.sendChatMsg(toID, msg, extraDataJson); });
}
int RoomMessages::pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
                         const char* associatedUserID, const char* associatedMsgID, bool save,
                         const char* extraDataJson) {
    return forward([&](OrvoChannelImpl& c) {
        return c.pubMsg(name, id, toID, dataJson, associatedUserID, associatedMsgID, save,
                        extraDataJson);
    });
}
int RoomMessages::delMsg(const char* name, const char* id, const char* toID) {
    return forward([&](OrvoChannelImpl& c) { return c.delMsg(name, id, toID); });
}
int RoomMessages::delMsg2(const char* name, const char* id, const char* toID,
                          const char* dataJson) {
    return forward([&](OrvoChannelImpl& c) { return c.delMsg2(name, id, toID, dataJson); });
}
int RoomMessages::sendCustomMessage(const char* name, const char* dataJson) {
    return forward([&](OrvoChannelImpl& c) { return c.sendCustomMessage(name, dataJson); });
}
int RoomMessages::evictUser(const char* id, int reason) {
    return forward([&](OrvoChannelImpl& c) { return c.evictUser(id, reason); });
}
int RoomMessages::setSignalServerTranslateLanguage(const char* id, const char* language) {
    return forward(
        [&](OrvoChannelImpl& c) { return c.setSignalServerTranslateLanguage(id, language); });
}
// The one forwarder whose channel operation has another name; the text to translate goes first,
// then the language.
int RoomMessages::setFromTranslateLanguage(const char* msg, const char* language) {
    return forward([&](OrvoChannelImpl& c) { return c.requestChatTranslation(msg, language); });
}
int RoomMessages::eventReport(const char* eventJson) {
    return forward([&](OrvoChannelImpl& c) { return c.eventReport(eventJson); });
}
int RoomMessages::mediaEngineExtension(int value1, int value2) {
    // The Use stays in scope across the extension call, so the media engine is held until that
    // call has returned.
    const MediaEngineHold::Use media(mediaEngine_);
    if (!media)
        return kOrvoFailed;
    // What the values mean is the media engine's business; its answer is not used.
    media->extension(0, value1, value2);
    return kOrvoOk;
}

} // namespace orvo
