// The room server's logic on any texts its clients may send: each input line is one message of
// one of four member sessions, read the way the signalling server reads it; "J<m><r><u>" joins
// member m to room r as user u with a valid signature, since a fuzzer cannot forge one;
// "!<m>" ends member m's session. Every answer and every notification is a JSON array, goes
// only to a member session, and prints as a wire line; a user id is in a room at most once.
#include "common/JsonValue.h"
#include "common/StringUtils.h"
#include "common/RapidJsonReader.h"
#include "fuzz/FuzzCheck.h"
#include "room/channel/join/JoinRoomBody.h"
#include "tools/roomserver/JoinSigner.h"
#include "tools/roomserver/RoomDirectory.h"
#include "tools/roomserver/WireLine.h"
#include "transport/SignalMessage.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace orvo;

namespace {

constexpr int kMembers = 4;

const JoinSigner& signer() {
    static const JoinSigner* made = new JoinSigner("fuzz secret");
    return *made;
}

std::string memberKey(char selector) {
    return "127.0.0.1:" + std::to_string(4000 + static_cast<unsigned char>(selector) % kMembers);
}

bool isMemberKey(const std::string& key) {
    for (int index = 0; index < kMembers; ++index) {
        if (key == memberKey(static_cast<char>(index)))
            return true;
    }
    return false;
}

void checkArray(const std::string& text) {
    JsonValue parsed;
    FUZZ_CHECK(parseJsonWithRapidJson(text, parsed));
    FUZZ_CHECK(parsed.is(kJsonArray));
}

void checkReply(const RoomReply& reply, const std::string& member, const std::string& event) {
    if (!reply.ackArgs.empty()) {
        checkArray(reply.ackArgs);
        (void)WireLine::sent(member, event + "-ack", reply.ackArgs);
    }
    for (const RoomDelivery& delivery : reply.notifications) {
        FUZZ_CHECK(isMemberKey(delivery.member));
        checkArray(delivery.args);
        (void)WireLine::sent(delivery.member, delivery.event, delivery.args);
    }
}

// The body a channel writes for a join, signed as the API host signs it.
std::string joinArgs(const std::string& userId, const std::string& roomId, bool live) {
    JoinRoomInputs inputs;
    inputs.userId = userId;
    inputs.channelId = roomId;
    inputs.joinInfo = "{}";
    inputs.channelProfile = live ? 1 : 0;
    inputs.serialId = roomId;
    inputs.joinSignalSign = signer().sign(roomId, userId);
    inputs.sdkName = "C++ SDK";
    inputs.sdkVersion = "cpp 3.6.0";
    return "[" + jsonText(JsonValue(joinRoomBody(inputs))) + "]";
}

void checkRooms(const RoomDirectory& directory) {
    for (const char* room : {"r0", "r1", "r2"}) {
        std::vector<std::string> users = directory.usersOf(room);
        std::sort(users.begin(), users.end());
        FUZZ_CHECK(std::adjacent_find(users.begin(), users.end()) == users.end());
    }
}

void hear(RoomDirectory& directory, const std::string& line) {
    if (line[0] == '!' && line.size() > 1) {
        const std::string member = memberKey(line[1]);
        checkReply(directory.onSessionEnded(member, "fuzz"), member, "");
        return;
    }
    SignalMessage message;
    std::string member;
    if (line[0] == 'J' && line.size() > 3) {
        member = memberKey(line[1]);
        const unsigned room = static_cast<unsigned char>(line[2]);
        message.id = 1;
        message.event = "joinRoom";
        message.args = joinArgs("u" + std::to_string(static_cast<unsigned char>(line[3]) % 6),
                                "r" + std::to_string(room % 3), room & 0x80);
    } else {
        member = memberKey(line[0]);
        if (!SignalMessage::fromFrame(line.substr(1), message))
            return;
    }
    (void)WireLine::received(directory.describe(member), message.event, message.args);
    checkReply(directory.onMessage(member, message), member, message.event);
    checkRooms(directory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoomDirectory directory(signer(), [] { return int64_t{1767225600000}; });
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : splitString(text, "\n")) {
        if (!line.empty())
            hear(directory, line);
    }
    return 0;
}
