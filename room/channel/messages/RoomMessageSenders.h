#pragma once

#include "common/JsonValue.h"

#include <string>

namespace orvo {

class IChannelCore;

// The messages a member puts into the room: properties, chat, published and deleted room
// messages, custom client-to-server messages, eviction and the translation service's two
// forms. Each builds one JSON object and sends it as the only argument of its event.
// Results: 0 handed to the sender ahead of any "leaveRoom" (not proof of delivery), 113 (with
// onError(113, "")) when the channel has not finished joining or a leave has begun, 2 where a
// JSON text that must parse does not.
// Thread: every operation runs on the calling thread (no post); the only lock of the channel it
// takes is the send gate, for the last check and the hand-over (IChannelCore::handOverInRoom);
// the signalling transport takes messages from any thread.
class RoomMessageSenders {
public:
    explicit RoomMessageSenders(IChannelCore& core) : core_(core) {}

    int setProperty(const char* id, const char* toID, const char* propertiesJson);
    // An extraData text that does not parse is sent as the reader left it.
    int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson);
    // An empty id sends the name as id; save false marks the message "do_not_save"; an extraData
    // text that does not parse is left out.
    int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
               const char* associatedUserID, const char* associatedMsgID, bool save,
               const char* extraDataJson);
    int delMsg(const char* name, const char* id, const char* toID);
    int delMsg2(const char* name, const char* id, const char* toID, const char* dataJson);
    // "SDK_C2S" {data, name}; a data text that does not parse is sent as the reader left it.
    int sendCustomMessage(const char* name, const char* dataJson);
    int evictUser(const char* id, int reason);
    // Room property "signalServerTranslateLanguage" for everyone ("__all").
    int setSignalServerTranslateLanguage(const char* id, const char* language);
    // A chat to nobody ("__none") asking for msg in language ("zh-Hans" when empty).
    int requestChatTranslation(const char* msg, const char* language);

private:
    // The "[invoke] OrvoChannelImpl::<method>" line with the ids.
    void logInvoke(const char* method) const;
    // 0, or 2 after onError(2, "") for a message too large to send.
    int send(const char* event, JsonObject body);

    IChannelCore& core_;
};

} // namespace orvo
