/*
 * Reads a signalling acknowledgement in two steps that the caller must keep in order.
 * readAckResult judges element 0 and words the failure; only after a success does readJoinAckRoom
 * turn element 1 into the room state. Both just fill plain structs and raise no callbacks, so the
 * caller decides what to report and can hold a room back to replay it later.
 */
#include "room/channel/join/JoinAckReader.h"

#include "common/JsonFields.h"

#include "room/ChannelErrors.h"
#include "room/channel/join/JoinRoomBody.h"
#include "room/channel/join/MessageListOrder.h"

namespace orvo {
namespace {

constexpr int kJoinRefusedForMode = 5;
constexpr int kGenericError = 1;


void readUsers(const JsonValue& list, std::vector<JoinAckUser>& users) {
    for (const JsonValue& element : list.asArray()) {
        const JsonObject entry = element.asObject();
        const JsonValue* id = memberOf(entry, "id");
        if (!id)
            continue;
        // The list is not checked for repeated ids, and texts an entry lacks are left empty rather
        // than dropping the user.
        JoinAckUser user;
        user.userId = id->asString();
        user.fromChannelName = memberText(entry, "fromChannelName");
        if (const JsonValue* properties = memberOf(entry, "properties"))
            properties->toJson(user.propertiesText);
        users.push_back(std::move(user));
    }
}

void readLiveInfo(const JsonValue& infos, JoinAckRoom& room) {
    const JsonObject liveInfos = infos.asObject();
    const JsonValue* transcoding = memberOf(liveInfos, "liveTranscoding");
    if (!transcoding)
        return;
    room.hasLiveTranscoding = true;
    room.liveTranscoding = transcoding->asObject();
    if (const JsonValue* pushAddrs = memberOf(liveInfos, "pushAddrs")) {
        for (const auto& address : pushAddrs->asObject())
            room.pushUrls.push_back(address.first);
    }
}

} // namespace

AckResult readAckResult(const std::string& event, const JsonArray& ackArgs) {
    AckResult result;
    if (ackArgs.empty() || ackArgs[0].isNot(kJsonNumber) || ackArgs[0].asDouble() == 0)
        return result;
    result.serverCode = ackArgs[0].asInt64();
    if (ackArgs.size() > 1)
        result.serverMessage = ackArgs[1].asString();
    // The narrowing can lose the whole code: 4294967296 has 32 zero low bits, and 0.5 passes the
    // zero test above as a double but is 0 as an integer. Both become -1, since callers take a
    // code of 0 for success.
    const int32_t code = static_cast<int32_t>(result.serverCode);
    result.code = code != 0 ? code : -1;

    result.errorCode = kGenericError;
    if (event == kJoinRoomEvent) {
        // Compares the full 64-bit code, not the narrowed one: 4294967301 narrows to 5 but is
        // still reported as an ordinary failure.
        if (result.serverCode == kJoinRefusedForMode) {
            result.report = AckResult::kChannelModeMismatchReport;
            result.errorMessage = kChannelTypeMismatchMessage;
        } else {
            result.report = AckResult::kAckFailureReport;
            result.errorMessage = result.serverMessage;
        }
    } else if (event == "publish") {
        // The report stays kNoReport for this and the events below, so a failure reaches the
        // application through onError alone.
        result.errorMessage = kPublishFailedMessage;
    } else if (event == kJoinOtherRoomEvent) {
        result.errorMessage = kJoinOtherChannelFailedMessage;
    } else {
        result.errorMessage = result.serverMessage;
    }
    return result;
}

JoinAckRoom readJoinAckRoom(const JsonArray& ackArgs) {
    JoinAckRoom room;
    // Element 0 is not looked at here, so a refusal passed in by mistake would read as an empty
    // room.
    if (ackArgs.size() < 2)
        return room;
    const JsonObject object = ackArgs[1].asObject();

    // The flag tells an absent timestamp from one that is 0: without the member, the join keeps
    // the server time it already had.
    if (const JsonValue* timestamp = memberOf(object, "currServerTs")) {
        room.hasServerTimestamp = true;
        room.serverTimestamp = timestamp->asInt64();
    }
    if (const JsonValue* users = memberOf(object, "userlist"))
        readUsers(*users, room.users);
    if (const JsonValue* roomInfo = memberOf(object, "roominfo")) {
        const JsonObject info = roomInfo->asObject();
        if (const JsonValue* streams = memberOf(info, "streams"))
            room.streams = streams->asArray();
        if (const JsonValue* actionId = memberOf(info, "actionID")) {
            room.hasActionId = true;
            room.actionId = actionId->asString();
        }
    }
    if (const JsonValue* messages = memberOf(object, "msglist")) {
        room.hasMessageList = true;
        room.storedMessages = orderedMessageList(*messages);
    }
    if (const JsonValue* sdkMessages = memberOf(object, "sdkmsglist")) {
        const JsonObject controls = sdkMessages->asObject();
        const JsonValue* control = memberOf(controls, "RecordControl");
        if (!control)
            control = memberOf(controls, "ChannelMediaRelayState");
        if (control) {
            room.hasControlMessage = true;
            // Copied while controls is still alive, as the pointer refers to one of its members.
            room.controlMessage = *control;
        }
    }
    if (const JsonValue* liveInfos = memberOf(object, "cdnliveinfos"))
        readLiveInfo(*liveInfos, room);
    return room;
}

} // namespace orvo
