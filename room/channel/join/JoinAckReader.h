#pragma once

#include "common/JsonValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// Reading acknowledgements of the signalling server: the result check that every
// acknowledgement handler shares, and the room state that a "joinRoom" or "joinOtherRoom"
// acknowledgement carries. Pure functions, thread-safe; the channel makes the reports and
// callbacks they describe, in the order documented here.

inline constexpr const char* kJoinOtherRoomEvent = "joinOtherRoom";

// The outcome of an acknowledgement's result element (element 0 of its arguments).
struct AckResult {
    enum Report {
        kNoReport,
        kChannelModeMismatchReport,  // "room_enter" with "channel type is not match"
        kAckFailureReport,           // "room_enter" "enter failed" with serverCode, serverMessage
    };

    // 0 success; otherwise the server's code as a 32-bit number. A non-zero code whose low 32
    // bits are 0 (or a fraction below one) gives -1, so a refusal never reads as success.
    int32_t code = 0;
    int64_t serverCode = 0;
    std::string serverMessage;  // element 1 as text; empty without one
    Report report = kNoReport;
    // onError(errorCode, errorMessage) for a failure; errorCode stays 0 on success.
    int errorCode = 0;
    std::string errorMessage;
};

// An element 0 that is no number, or is 0, is success. A failure reports, by event:
// "joinRoom" code 5: mode mismatch and onError(1, "channel type is not match"); "joinRoom"
// otherwise: ack failure and onError(1, message); "publish": onError(1, "publish failed");
// "joinOtherRoom": onError(1, "join other channel failed"); any other: onError(1, message).
AckResult readAckResult(const std::string& event, const JsonArray& ackArgs);

// One entry of "userlist": a user already in the room.
struct JoinAckUser {
    std::string userId;
    std::string propertiesText;  // the JSON text of "properties", empty without one
    std::string fromChannelName;
};

// The room state of a successful join acknowledgement, in the order the channel replays it.
struct JoinAckRoom {
    bool hasServerTimestamp = false;
    int64_t serverTimestamp = 0;  // "currServerTs"
    // Entries without "id" are skipped; duplicates stay, each replacing the last record.
    std::vector<JoinAckUser> users;
    // "roominfo": each stream record goes through the "onAddStream" handler, in list order.
    std::vector<JsonValue> streams;
    bool hasActionId = false;
    std::string actionId;
    // "msglist" as orderedMessageList gives it; onMsgListEnd follows whether or not it was there.
    bool hasMessageList = false;
    std::vector<JsonObject> storedMessages;
    // "sdkmsglist": its "RecordControl", else its "ChannelMediaRelayState", for the custom
    // message handler; at most one.
    bool hasControlMessage = false;
    JsonValue controlMessage;
    // "cdnliveinfos": only with a "liveTranscoding" member; then the push URLs ("pushAddrs"
    // keys, ascending) follow it.
    bool hasLiveTranscoding = false;
    JsonObject liveTranscoding;
    std::vector<std::string> pushUrls;
};

// Reads element 1 of a successful acknowledgement; one that is missing or not an object reads
// as an empty room. Values of the wrong JSON type read as empty.
JoinAckRoom readJoinAckRoom(const JsonArray& ackArgs);

} // namespace orvo
