/*
 * Checks how the arguments of a server acknowledgement, a JSON array of a result code and a body,
 * become plain results. The tests parse literal text with args() and hand the array to one of two
 * readers: readAckResult judges the code in the light of the event, and readJoinAckRoom collects
 * what a joined room has to replay. No channel, thread or transport takes part.
 */
#include "room/channel/join/JoinAckReader.h"

#include "common/RapidJsonReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvo;

namespace {

// Acknowledgement arguments as the signalling layer parses them.
JsonArray args(const std::string& text) {
    JsonValue value;
    // ASSERT_TRUE can't be used in a function that returns a value, so a parse failure is noted
    // with its text and the test runs on.
    EXPECT_TRUE(parseJsonWithRapidJson(text, value)) << text;
    return value.asArray();
}

// Keeps the order of storedMessages, so comparing the ids also checks the replay order.
std::vector<std::string> messageIds(const JoinAckRoom& room) {
    std::vector<std::string> ids;
    for (const JsonObject& message : room.storedMessages)
        ids.push_back(message.at("id").asString());
    return ids;
}

} // namespace

// A missing, null or text code counts as success, just like 0. The event decides how a failure is
// told: 5 is a channel mode mismatch for "joinRoom" but an ordinary failure for "publish".
// "publish" and "joinOtherRoom" put a fixed text in errorMessage and leave the server's own in
// serverMessage, while "subscribe" passes the server's text on in both.
TEST(JoinAckReaderTest, ResultCheckByEventAndCode) {
    const struct {
        const char* event;
        const char* args;
        int32_t code;
        int64_t serverCode;
        AckResult::Report report;
        int errorCode;
        const char* errorMessage;
        const char* serverMessage;
    } cases[] = {
        {"joinRoom", "[0,{}]", 0, 0, AckResult::kNoReport, 0, "", ""},
        {"joinRoom", "[\"ok\",{}]", 0, 0, AckResult::kNoReport, 0, "", ""},
        {"joinRoom", "[]", 0, 0, AckResult::kNoReport, 0, "", ""},
        {"joinRoom", "[null]", 0, 0, AckResult::kNoReport, 0, "", ""},
        {"joinRoom", "[5,\"x\"]", 5, 5, AckResult::kChannelModeMismatchReport, 1,
         "channel type is not match", "x"},
        {"joinRoom", "[7]", 7, 7, AckResult::kAckFailureReport, 1, "", ""},
        {"joinRoom", "[7,\"full\"]", 7, 7, AckResult::kAckFailureReport, 1, "full", "full"},
        {"joinRoom", "[-3,{\"a\":1}]", -3, -3, AckResult::kAckFailureReport, 1, "", ""},
        {"publish", "[4,\"no\"]", 4, 4, AckResult::kNoReport, 1, "publish failed", "no"},
        {"joinOtherRoom", "[9,\"no\"]", 9, 9, AckResult::kNoReport, 1,
         "join other channel failed", "no"},
        {"subscribe", "[8,\"gone\"]", 8, 8, AckResult::kNoReport, 1, "gone", "gone"},
        {"publish", "[5]", 5, 5, AckResult::kNoReport, 1, "publish failed", ""},
        // Codes wider than 32 bits keep their low half, and never read as success.
        {"joinRoom", "[4294967302]", 6, 4294967302, AckResult::kAckFailureReport, 1, "", ""},
        {"joinRoom", "[4294967296]", -1, 4294967296, AckResult::kAckFailureReport, 1, "", ""},
        {"unpublish", "[0.5]", -1, 0, AckResult::kNoReport, 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + c.args);
        const AckResult result = readAckResult(c.event, args(c.args));
        // 4294967302 is 2^32 + 6, so code is 6 while serverCode holds the whole number. 4294967296
        // has a low half of 0, which would look like success, so code becomes -1. 0.5 is cut to 0
        // in serverCode and gets -1 for the same reason.
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.serverCode, c.serverCode);
        EXPECT_EQ(result.report, c.report);
        EXPECT_EQ(result.errorCode, c.errorCode);
        EXPECT_EQ(result.errorMessage, c.errorMessage);
        EXPECT_EQ(result.serverMessage, c.serverMessage);
    }
}

// A body that is missing, a string or an array is read like an empty object: no field is set and
// no error is raised.
TEST(JoinAckReaderTest, EmptyRoomGivesNothingToReplay) {
    for (const char* text : {"[0,{}]", "[0]", "[0,\"text\"]", "[0,[1,2]]"}) {
        const JoinAckRoom room = readJoinAckRoom(args(text));
        EXPECT_FALSE(room.hasServerTimestamp) << text;
        EXPECT_EQ(room.serverTimestamp, 0);
        EXPECT_TRUE(room.users.empty());
        EXPECT_TRUE(room.streams.empty());
        EXPECT_FALSE(room.hasActionId);
        EXPECT_FALSE(room.hasMessageList);
        EXPECT_FALSE(room.hasControlMessage);
        EXPECT_FALSE(room.hasLiveTranscoding);
        EXPECT_TRUE(room.pushUrls.empty());
    }
}

// The input is out of order and partly malformed on purpose, so that the checks below show which
// lists are sorted, which keep the server's order and which entries are dropped.
TEST(JoinAckReaderTest, FullRoomIsReadInReplayOrder) {
    const JoinAckRoom room = readJoinAckRoom(args(R"([0,{
        "currServerTs": 1766741234567,
        "userlist": [
            {"id": "u1", "properties": {"a": 1}},
            {"properties": {"lost": true}},
            "not an object",
            {"id": "u2", "fromChannelName": "other7"},
            {"id": "u1", "properties": "again"}
        ],
        "roominfo": {"actionID": "act-5", "streams": [{"streamId": "s2"}, {"streamId": "s1"}]},
        "msglist": {"k1": {"id": "m3", "seq": 3}, "k2": {"id": "m1", "seq": 1},
                    "k3": {"id": "m0"}, "k4": {"id": "m1b", "seq": 1}},
        "sdkmsglist": {"ChannelMediaRelayState": {"name": "ChannelMediaRelayState"},
                       "RecordControl": {"name": "RecordControl", "data": {"on": 1}}},
        "cdnliveinfos": {"liveTranscoding": {"width": 640},
                         "pushAddrs": {"rtmp://b": 1, "rtmp://a": 2}}
    }])"));

    EXPECT_TRUE(room.hasServerTimestamp);
    EXPECT_EQ(room.serverTimestamp, 1766741234567);

    // Five entries give three users: the one without an id and the bare string are skipped, and
    // the repeated "u1" is kept as an entry of its own. The size is asserted because the lines
    // below index into the list.
    ASSERT_EQ(room.users.size(), 3u);
    EXPECT_EQ(room.users[0].userId, "u1");
    EXPECT_EQ(room.users[0].propertiesText, "{\"a\":1}");
    EXPECT_EQ(room.users[0].fromChannelName, "");
    EXPECT_EQ(room.users[1].userId, "u2");
    EXPECT_EQ(room.users[1].propertiesText, "");
    EXPECT_EQ(room.users[1].fromChannelName, "other7");
    EXPECT_EQ(room.users[2].userId, "u1");
    // Properties are kept as JSON text, so a string value keeps its quotes, while missing
    // properties give an empty text.
    EXPECT_EQ(room.users[2].propertiesText, "\"again\"");

    ASSERT_EQ(room.streams.size(), 2u);
    EXPECT_EQ(room.streams[0].asObject().at("streamId").asString(), "s2");
    EXPECT_EQ(room.streams[1].asObject().at("streamId").asString(), "s1");
    EXPECT_TRUE(room.hasActionId);
    EXPECT_EQ(room.actionId, "act-5");

    EXPECT_TRUE(room.hasMessageList);
    // An object's messages are sorted by seq: "m0" has none and comes first, "m1" and "m1b" share
    // 1 and stay in the order of k2 and k4, and "m3" is last.
    EXPECT_EQ(messageIds(room), (std::vector<std::string>{"m0", "m1", "m1b", "m3"}));

    ASSERT_TRUE(room.hasControlMessage);
    // Both messages are present and only one is kept: RecordControl wins over
    // ChannelMediaRelayState.
    EXPECT_EQ(room.controlMessage.asObject().at("name").asString(), "RecordControl");

    ASSERT_TRUE(room.hasLiveTranscoding);
    EXPECT_EQ(room.liveTranscoding.at("width").asInt(), 640);
    EXPECT_EQ(room.pushUrls, (std::vector<std::string>{"rtmp://a", "rtmp://b"}));
}

// Unlike the object form, an array is not sorted by seq: 9 stays before 2.
TEST(JoinAckReaderTest, MessageListAsAListKeepsItsOrder) {
    const JoinAckRoom room = readJoinAckRoom(
        args(R"([0,{"msglist":[{"id":"m9","seq":9},{"id":"m2","seq":2}]}])"));
    EXPECT_TRUE(room.hasMessageList);
    EXPECT_EQ(messageIds(room), (std::vector<std::string>{"m9", "m2"}));

    const JoinAckRoom wrongType = readJoinAckRoom(args(R"([0,{"msglist":7}])"));
    EXPECT_TRUE(wrongType.hasMessageList);  // onMsgListEnd still follows
    EXPECT_TRUE(wrongType.storedMessages.empty());
}

TEST(JoinAckReaderTest, ControlMessageFallsBackToRelayStateOnly) {
    const JoinAckRoom relay = readJoinAckRoom(
        args(R"([0,{"sdkmsglist":{"ChannelMediaRelayState":{"name":"ChannelMediaRelayState"}}}])"));
    ASSERT_TRUE(relay.hasControlMessage);
    EXPECT_EQ(relay.controlMessage.asObject().at("name").asString(), "ChannelMediaRelayState");

    const JoinAckRoom other =
        readJoinAckRoom(args(R"([0,{"sdkmsglist":{"pubPermissionControl":{}}}])"));
    // A name other than the two known ones is ignored, not passed on.
    EXPECT_FALSE(other.hasControlMessage);
}

// The address is there, but without liveTranscoding beside it none is reported.
TEST(JoinAckReaderTest, PushUrlsNeedALiveTranscoding) {
    const JoinAckRoom room =
        readJoinAckRoom(args(R"([0,{"cdnliveinfos":{"pushAddrs":{"rtmp://a":1}}}])"));
    EXPECT_FALSE(room.hasLiveTranscoding);
    EXPECT_TRUE(room.pushUrls.empty());
}

TEST(JoinAckReaderTest, LongUserIdsAreKeptWhole) {
    const std::string longId(2000, 'x');
    const JoinAckRoom room = readJoinAckRoom(args("[0,{\"userlist\":[{\"id\":\"" + longId + "\"}]}]"));
    ASSERT_EQ(room.users.size(), 1u);
    EXPECT_EQ(room.users[0].userId, longId);
}
