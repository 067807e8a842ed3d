/*
 * Takes parsed server messages on the engine thread, pulls out their members with defaults for
 * absent ones, and raises the matching application callbacks through the channel's notifier.
 * Message lists are fed one by one through handlePubMsg, and custom messages are dispatched by
 * name to the private handlers. Most callbacks borrow text from local strings by reference, so the
 * notifier has to run them before the handler returns; the eviction notice queued behind a leave
 * copies its values instead. Eviction and forced close also end the membership, where the order of
 * steps decides what the application hears first.
 */
#include "room/channel/messages/RoomNotifications.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/IChannelOwner.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/join/MessageListOrder.h"
#include "room/channel/messages/MessageArgs.h"

#include <cassert>

namespace orvo {
namespace {

// These numbers reach the application as the first argument of onPermissionControl, so they are
// part of its interface.
enum PermissionKind : int { kPublishPermission = 1, kSubscribePermission = 2 };

// The member's JSON text; `absent` when there is none.
std::string jsonTextOf(const JsonObject& object, const char* key, const char* absent) {
    const JsonValue* value = memberOf(object, key);
    // The result is JSON text whatever the member's type, and `absent` is chosen by the caller: ""
    // for message data, "null" for a recording notice.
    return value ? jsonText(*value) : std::string(absent);
}

// The members every stored, published or deleted message carries.
struct RoomMessage {
    std::string id, name, fromId, toId, associatedUserId, associatedMsgId;
    uint32_t ts = 0;
    int64_t seq = 0;

    explicit RoomMessage(const JsonObject& message)
        : id(memberText(message, "id")),
          name(memberText(message, "name")),
          fromId(memberText(message, "fromID")),
          toId(memberText(message, "toID")),
          associatedUserId(memberText(message, "associatedUserID")),
          associatedMsgId(memberText(message, "associatedMsgID")) {
        // Narrowed to 32 bits to fit the callback's type; without the member the value stays 0, as
        // does seq.
        if (const JsonValue* value = memberOf(message, "ts"))
            ts = static_cast<uint32_t>(value->asUInt64());
        if (const JsonValue* value = memberOf(message, "seq"))
            seq = value->asInt64();
    }
};

// A published message's data: a string as itself, anything else as its JSON text; line feeds
// become the two characters backslash and n.
std::string publishedData(const JsonObject& message) {
    const JsonValue* value = memberOf(message, "data");
    if (!value)
        return std::string();
    // A string is taken raw because its JSON text would add surrounding quotes.
    const std::string text = value->is(kJsonString) ? value->asString() : jsonText(*value);
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // "a", a line feed and "b" go in as three characters and come out as four.
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

void RoomNotifications::handleChatMsg(const JsonValue& body) {
    assert(core_.onEngineThread());
    const JsonObject chat = body.asObject();
    const std::string fromId = memberText(chat, "fromID");
    const std::string msg = memberText(chat, "msg");
    const JsonValue* extra = memberOf(chat, "extraData");
    // A chat without extra data reports the text "null", whereas a published message without it
    // reports an empty string.
    const std::string extraData = extra ? jsonText(*extra) : std::string("null");
    // Only the key a translation request sets marks a result, not the same text inside a value.
    const bool translated = extra && extra->is(kJsonObject) &&
                            memberOf(extra->asObject(), "fromTranslateLanguage") != nullptr;
    IOrvoChannel* channel = core_.notifier().channel();
    if (translated)
        core_.notifier().notify(
            [&](IOrvoEngineEventHandler* h) {
                h->onTranslatedChatMessage(fromId.c_str(), msg.c_str(), extraData.c_str());
            },
            [&](IOrvoChannelEventHandler* h) {
                h->onTranslatedChatMessage(channel, fromId.c_str(), msg.c_str(), extraData.c_str());
            });
    else
        core_.notifier().notify(
            [&](IOrvoEngineEventHandler* h) {
                h->onChatMessage(fromId.c_str(), msg.c_str(), extraData.c_str());
            },
            [&](IOrvoChannelEventHandler* h) {
                h->onChatMessage(channel, fromId.c_str(), msg.c_str(), extraData.c_str());
            });
}

void RoomNotifications::handleLocalUserEvicted(const JsonValue& body) {
    assert(core_.onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::handleLocalUserEvicted."
                               << core_.logIds();
    const JsonObject notice = body.asObject();
    const JsonValue* reasonValue = memberOf(notice, "reason");
    // A notice without a reason is still delivered, with reason 0.
    const int reason = reasonValue ? reasonValue->asInt() : 0;
    // May be null; each use below is guarded, and the callbacks are made regardless.
    IChannelOwner* owner = core_.owner();
    if (core_.notifier().isDefaultChannel()) {
        // The server has ended the membership: the engine's leave sends no "leaveRoom" and
        // raises no second onLeaveChannel.
        core_.endMembershipByServer();
        if (owner)
            owner->leaveDefaultChannel();
        // Both callbacks sit in one notification so that the handler hears of the leave before the
        // eviction, with the running statistics handed to the first.
        core_.notifier().notifyEngineHandler([&](IOrvoEngineEventHandler* h) {
            h->onLeaveChannel(&core_.runningStats());
            h->onLocalUserEvicted(reason);
        });
        return;
    }
    // Marked before the leave starts, so whatever the leave runs already finds the channel
    // evicted.
    core_.markEvicted();
    core_.leaveChannel_i(true, false);
    // The application still holds the channel: it leaves the engine's lookups by id at once,
    // but the map's reference stays until the application releases it.
    IOrvoChannel* channel = core_.notifier().channel();
    if (owner)
        owner->setEvictedChannelAside(core_.roomId(), channel);
    // After the leave's tail, so that onLeaveChannel comes first.
    core_.afterLeave([this, channel, reason] {
        core_.notifier().notifyChannelHandler(
            [&](IOrvoChannelEventHandler* h) { h->onLocalUserEvicted(channel, reason); });
    });
}

void RoomNotifications::handlePubMsg(const JsonObject& message, bool fromMsgList) {
    assert(core_.onEngineThread());
    const RoomMessage m(message);
    // Dropped before any data is converted. Messages from a list pass through here as well, so the
    // name is filtered there too.
    if (m.name == "sendNetworkState")
        return;
    const std::string data = publishedData(message);
    const std::string extraData = jsonTextOf(message, "extraData", "");
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) {
            h->onPubMsg(m.id.c_str(), m.name.c_str(), m.fromId.c_str(), m.toId.c_str(),
                        data.c_str(), m.associatedUserId.c_str(), m.associatedMsgId.c_str(), m.ts,
                        extraData.c_str(), fromMsgList, m.seq);
        },
        [&](IOrvoChannelEventHandler* h) {
            h->onPubMsg(channel, m.id.c_str(), m.name.c_str(), m.fromId.c_str(), m.toId.c_str(),
                        data.c_str(), m.associatedUserId.c_str(), m.associatedMsgId.c_str(), m.ts,
                        extraData.c_str(), fromMsgList, m.seq);
        });
}

void RoomNotifications::handleDelMsg(const JsonObject& message) {
    assert(core_.onEngineThread());
    const RoomMessage m(message);
    // Unlike a published message, the data stays plain JSON text: a string keeps its quotes and no
    // extra line feed escaping is done.
    const std::string data = jsonTextOf(message, "data", "");
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) {
            h->onDelMsg(m.id.c_str(), m.name.c_str(), m.fromId.c_str(), m.toId.c_str(),
                        m.associatedUserId.c_str(), m.associatedMsgId.c_str(), m.ts, data.c_str(),
                        m.seq);
        },
        [&](IOrvoChannelEventHandler* h) {
            h->onDelMsg(channel, m.id.c_str(), m.name.c_str(), m.fromId.c_str(), m.toId.c_str(),
                        m.associatedUserId.c_str(), m.associatedMsgId.c_str(), m.ts, data.c_str(),
                        m.seq);
        });
}

void RoomNotifications::handleMsgList(const JsonValue& body, bool fromMsgList) {
    assert(core_.onEngineThread());
    for (const JsonObject& message : orderedMessageList(body)) {
        // A handler that left the room from a message: the rest belongs to no room.
        if (core_.leavePausing())
            return;
        handlePubMsg(message, fromMsgList);
    }
}

// Looks the text up by exact, case-sensitive comparison. "connected" gives state 2 with code 0,
// while "connectLost" gives state 3 with code 8; every row with state 3 has its own non-zero code
// telling the failures apart.
RoomNotifications::RelayState RoomNotifications::relayStateOf(const std::string& connState) {
    struct Row {
        const char* connState;
        RelayState state;
    };
    static const Row kRows[] = {
        {"connecting", {1, 0}},         {"connected", {2, 0}},   {"invalidDestChannel", {3, 3}},
        {"connectFail", {3, 7}},        {"connectLost", {3, 8}}, {"unknownError", {3, 9}},
        {"clientRoleNotHost", {3, 5}},
    };
    for (const Row& row : kRows)
        if (connState == row.connState)
            return row.state;
    // No row uses state 0, so an unknown text cannot be mistaken for a known one. The callback is
    // still made with it.
    return {0, 0};
}

void RoomNotifications::handleRelayState(const JsonObject& data) {
    const std::string destChannel = memberText(data, "destChannelName");
    const std::string connState = memberText(data, "connState");
    const RelayState relay = relayStateOf(connState);
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onChannelMediaRelayStateChanged "
                               << "state: " << connState
                               << " stateDesc: " << memberText(data, "stateDesc") << core_.logIds();
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify(
        [&](IOrvoEngineEventHandler* h) {
            h->onChannelMediaRelayStateChanged(destChannel.c_str(), relay.state, relay.code);
        },
        [&](IOrvoChannelEventHandler* h) {
            // The destination channel's name goes to the engine handler alone; this form carries
            // the reporting channel in its place.
            h->onChannelMediaRelayStateChanged(channel, relay.state, relay.code);
        });
}

void RoomNotifications::handleAuditAlert(const JsonObject& data, bool fromChat) {
    const std::string atTime = memberText(data, "atTime");
    const std::string channelId = memberText(data, "channelId");
    const std::string uid = memberText(data, "uid");
    // Passed on as JSON text, so a description that is an object or a list arrives complete; the
    // other members are read as plain text.
    const std::string desc = jsonTextOf(data, "desc", "");
    const std::string streamId = memberText(data, "streamId");
    core_.notifier().notifyEngineHandler([&](IOrvoEngineEventHandler* h) {
        // The chat source is decided first, so any stream id in a chat alert is ignored. For a
        // stream alert, an empty or absent id selects the variant without a stream argument.
        if (fromChat)
            h->onAuditAlertFromChat(atTime.c_str(), channelId.c_str(), uid.c_str(), desc.c_str());
        else if (streamId.empty())
            h->onAuditAlertNoStream(atTime.c_str(), channelId.c_str(), uid.c_str(), desc.c_str());
        else
            h->onAuditAlertFromStream(atTime.c_str(), channelId.c_str(), uid.c_str(),
                                      streamId.c_str(), desc.c_str());
    });
}

void RoomNotifications::handleChannelForceClosed(const JsonObject& notice) {
    // Falls back to an empty object, so a notice without "data" still closes the channel and
    // reports code 0. The copy must outlive `code`, which points into it.
    const JsonObject data = notice.count("data") ? notice.at("data").asObject() : JsonObject();
    const JsonValue* code = memberOf(data, "reasoncode");
    // The application is told before the leave begins, the reverse of an eviction, where the leave
    // comes first.
    core_.notifier().notifyEngineHandler([&](IOrvoEngineEventHandler* h) {
        h->onChannelForceClosed(core_.roomId().c_str(), code ? code->asInt() : 0);
    });
    // The channel stays in the engine's map; only its membership ends.
    core_.leaveChannel_i(true, false);
}

void RoomNotifications::handleSDK_C2SMsg(const JsonValue& body) {
    assert(core_.onEngineThread());
    const JsonObject notice = body.asObject();
    const std::string name = memberText(notice, "name");
    // Extracted once for the branches below; recording and forced close start from the whole
    // notice instead and read "data" themselves.
    const JsonObject data =
        notice.count("data") ? notice.at("data").asObject() : JsonObject();
    // ServerRecordControl sends its requests under this same name. A name that matches no branch
    // is ignored without a callback.
    if (name == "RecordControl") {
        const std::string dataText = jsonTextOf(notice, "data", "null");
        IOrvoChannel* channel = core_.notifier().channel();
        core_.notifier().notify(
            [&](IOrvoEngineEventHandler* h) { h->onRecordControl(dataText.c_str()); },
            [&](IOrvoChannelEventHandler* h) { h->onRecordControl(channel, dataText.c_str()); });
    } else if (name == "pubPermissionControl" || name == "subPermissionControl") {
        // Without "hasPermission" nothing is reported, so a missing member is not taken for a
        // refusal.
        const JsonValue* permission = memberOf(data, "hasPermission");
        if (permission)
            core_.notifier().notifyEngineHandler([&](IOrvoEngineEventHandler* h) {
                // Two names share this branch: "pubPermissionControl" reports kind 1,
                // "subPermissionControl" kind 2.
                h->onPermissionControl(
                    name == "pubPermissionControl" ? kPublishPermission : kSubscribePermission,
                    permission->asBool());
            });
    } else if (name == "ChannelMediaRelayState") {
        handleRelayState(data);
    } else if (name == "ChannelForceClosed") {
        handleChannelForceClosed(notice);
    } else if (name == "reportAuditAlertFromStream") {
        handleAuditAlert(data, false);
    } else if (name == "reportAuditAlertFromChat") {
        handleAuditAlert(data, true);
    }
}

} // namespace orvo
