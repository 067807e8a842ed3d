#pragma once

#include "common/JsonValue.h"

#include <string>

namespace orvo {

class IChannelCore;

// What the room tells its members, turned into application callbacks: chat and translated
// chat, the eviction of the local user, published and deleted room messages, message lists,
// and the server's custom messages ("onSDK_C2S": recording, permissions, media relay states,
// forced close, content-audit alerts). Routed by the channel's notifier (the default channel
// to the engine handler, others to their channel handler), except the permission, audit and
// forced-close notices, which always go to the engine handler. Nothing is stored or answered.
// Thread: engine thread; every callback is made there, one at a time.
class RoomNotifications {
public:
    explicit RoomNotifications(IChannelCore& core) : core_(core) {}

    // A translation result only when extraData has a top-level "fromTranslateLanguage".
    void handleChatMsg(const JsonValue& body);
    // Default channel: the engine leaves it (no "leaveRoom": the server ended the membership),
    // onLeaveChannel once, then onLocalUserEvicted. Another channel leaves, is set aside by
    // the engine (valid until the application releases it, refusing a new join) and reports
    // onLocalUserEvicted to its handler.
    void handleLocalUserEvicted(const JsonValue& body);
    // A message named "sendNetworkState" is dropped.
    void handlePubMsg(const JsonObject& message, bool fromMsgList);
    void handleDelMsg(const JsonObject& message);
    // A list in list order, an object by ascending "seq".
    void handleMsgList(const JsonValue& body, bool fromMsgList);
    void handleSDK_C2SMsg(const JsonValue& body);

    // The relay state and code of a "connState" text; state 0 and code 0 for an unknown one.
    struct RelayState {
        int state;
        int code;
    };
    static RelayState relayStateOf(const std::string& connState);

private:
    void handleRelayState(const JsonObject& data);
    void handleAuditAlert(const JsonObject& data, bool fromChat);
    void handleChannelForceClosed(const JsonObject& notice);

    IChannelCore& core_;
};

} // namespace orvo
