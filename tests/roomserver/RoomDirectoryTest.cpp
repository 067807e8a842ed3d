#include "tools/roomserver/RoomDirectory.h"

#include "common/RapidJsonReader.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/join/JoinRoomBody.h"
#include "tools/roomserver/JsonBuild.h"
#include "transport/SignalMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvo;

namespace {

JsonArray parsedArgs(const std::string& text) {
    JsonValue value;
    EXPECT_TRUE(parseJsonWithRapidJson(text, value)) << text;
    return value.asArray();
}

class RoomDirectoryTest : public ::testing::Test {
protected:
    // The body exactly as a channel builds it, signed as the API host signs it.
    JsonObject joinBody(const std::string& userId, const std::string& roomId,
                        int channelProfile = 0) {
        JoinRoomInputs inputs;
        inputs.userId = userId;
        inputs.channelId = roomId;
        inputs.joinInfo = "{\"nick\":\"" + userId + "\"}";
        inputs.channelProfile = channelProfile;
        inputs.serialId = roomId;
        inputs.joinSignalSign = signer.sign(roomId, userId);
        inputs.sdkName = "C++ SDK";
        inputs.sdkVersion = "cpp 3.6.0";
        return joinRoomBody(inputs);
    }

    RoomReply send(const std::string& member, const std::string& event, const std::string& args) {
        SignalMessage message;
        message.id = 1;
        message.event = event;
        message.args = args;
        return directory.onMessage(member, message);
    }

    RoomReply join(const std::string& member, const JsonObject& body) {
        return send(member, "joinRoom", "[" + jsonText(JsonValue(body)) + "]");
    }

    RoomReply publish(const std::string& member, const std::string& connectionId) {
        JsonObject body{{"extensionId", JsonValue(connectionId)},
                        {"attributes", JsonValue(JsonObject{{"type", JsonValue("video")}})},
                        {"audio", JsonValue(true)}};
        return send(member, "publish", "[" + jsonText(JsonValue(body)) + ", \"\"]");
    }

    static int32_t code(const RoomReply& reply) { return parsedArgs(reply.ackArgs)[0].asInt(); }

    static std::vector<std::string> described(const RoomReply& reply) {
        std::vector<std::string> texts;
        for (const RoomDelivery& d : reply.notifications)
            texts.push_back(d.member + " " + d.event + " " + d.args);
        return texts;
    }

    JoinSigner signer{"secret of the test"};
    RoomDirectory directory{signer, [] { return int64_t{1700000000123}; }};
};

} // namespace

TEST_F(RoomDirectoryTest, JoinAnswersTheRoomStateAndTellsTheOthers) {
    RoomReply first = join("a", joinBody("u1", "demo"));
    AckResult firstResult = readAckResult(kJoinRoomEvent, parsedArgs(first.ackArgs));
    EXPECT_EQ(0, firstResult.code);
    JoinAckRoom empty = readJoinAckRoom(parsedArgs(first.ackArgs));
    EXPECT_TRUE(empty.hasServerTimestamp);
    EXPECT_EQ(1700000000123, empty.serverTimestamp);
    EXPECT_TRUE(empty.users.empty());
    EXPECT_TRUE(empty.streams.empty());
    EXPECT_TRUE(empty.hasMessageList);
    EXPECT_TRUE(first.notifications.empty());
    EXPECT_EQ("u1 joined demo (rtc, host); 0 users already there, 0 streams", first.line);

    ASSERT_EQ(0, code(publish("a", "u1:video:cam0")));
    RoomReply second = join("b", joinBody("u2", "demo"));
    JoinAckRoom room = readJoinAckRoom(parsedArgs(second.ackArgs));
    ASSERT_EQ(1u, room.users.size());
    EXPECT_EQ("u1", room.users[0].userId);
    EXPECT_EQ("{\"nick\":\"u1\"}", room.users[0].propertiesText);
    ASSERT_EQ(1u, room.streams.size());
    EXPECT_EQ("1", room.streams[0].asObject()["id"].asString());
    EXPECT_EQ("u1:video:cam0", room.streams[0].asObject()["extensionId"].asString());
    EXPECT_EQ(std::vector<std::string>{"a participantJoined [{\"id\":\"u2\",\"properties\":"
                                       "{\"nick\":\"u2\"}}]"},
              described(second));
    EXPECT_EQ("u2 joined demo (rtc, host); 1 user already there, 1 stream; told 1 member",
              second.line);
    EXPECT_EQ((std::vector<std::string>{"u1", "u2"}), directory.usersOf("demo"));
}

TEST_F(RoomDirectoryTest, RoomsAreSeparate) {
    join("a", joinBody("u1", "one"));
    RoomReply other = join("b", joinBody("u2", "two"));
    EXPECT_TRUE(other.notifications.empty());
    EXPECT_TRUE(readJoinAckRoom(parsedArgs(other.ackArgs)).users.empty());
    EXPECT_EQ(2u, directory.roomCount());
}

TEST_F(RoomDirectoryTest, RefusedJoinsChangeNothing) {
    JsonObject good = joinBody("u1", "demo");
    struct Case {
        const char* name;
        std::function<void(JsonObject&)> spoil;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"no userId", [](JsonObject& b) { b.erase("userId"); }, 6},
        {"empty roomId", [](JsonObject& b) { b["roomId"] = ""; }, 6},
        {"no signKey", [](JsonObject& b) { b.erase("signKey"); }, 6},
        {"sign of another user", [&](JsonObject& b) { b["signKey"] = signer.sign("demo", "u9"); },
         6},
        {"sign of another room", [&](JsonObject& b) { b["signKey"] = signer.sign("x", "u1"); }, 6},
        {"version as text", [](JsonObject& b) { b["version"] = "3"; }, 6},
        {"no vcodec", [](JsonObject& b) { b.erase("vcodec"); }, 6},
        {"no sdkinfo", [](JsonObject& b) { b.erase("sdkinfo"); }, 6},
        {"sdkinfo without channelname",
         [](JsonObject& b) {
             JsonObject info = b["sdkinfo"].asObject();
             info.erase("channelname");
             b["sdkinfo"] = info;
         },
         6},
        {"odd channelmode", [](JsonObject& b) { b["channelmode"] = "tv"; }, 6},
        {"odd clientrole", [](JsonObject& b) { b["clientrole"] = "boss"; }, 6},
    };
    for (const Case& c : cases) {
        JsonObject body = good;
        c.spoil(body);
        RoomReply reply = join("a", body);
        EXPECT_EQ(c.code, code(reply)) << c.name;
        EXPECT_EQ(0u, directory.roomCount()) << c.name;
    }
    RoomReply notJson = send("a", "joinRoom", "[\"text\"]");
    EXPECT_EQ(6, code(notJson));
    EXPECT_EQ(0, code(join("a", good)));
}

TEST_F(RoomDirectoryTest, ChannelModeMustMatchTheRoom) {
    join("a", joinBody("u1", "demo", 0));
    RoomReply live = join("b", joinBody("u2", "demo", 1));
    AckResult result = readAckResult(kJoinRoomEvent, parsedArgs(live.ackArgs));
    EXPECT_EQ(5, result.code);
    EXPECT_EQ(AckResult::kChannelModeMismatchReport, result.report);
    EXPECT_TRUE(live.notifications.empty());
    EXPECT_EQ(std::vector<std::string>{"u1"}, directory.usersOf("demo"));
}

TEST_F(RoomDirectoryTest, PublishAnswersTheStreamIdAndAnnouncesTheRecord) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    RoomReply reply = publish("a", "u1:video:cam0");
    JsonArray ack = parsedArgs(reply.ackArgs);
    ASSERT_EQ(2u, ack.size());
    EXPECT_EQ(0, ack[0].asInt());
    EXPECT_EQ("1", ack[1].asString());
    EXPECT_EQ(std::vector<std::string>{"b onAddStream [{\"attributes\":{\"type\":\"video\"},"
                                       "\"audio\":true,\"extensionId\":\"u1:video:cam0\","
                                       "\"id\":\"1\"}]"},
              described(reply));
    EXPECT_EQ("u1 in demo: published u1:video:cam0 as stream 1; told 1 member", reply.line);
    EXPECT_EQ("2", parsedArgs(publish("a", "u1:audio:audio").ackArgs)[1].asString());
}

TEST_F(RoomDirectoryTest, PublishingAConnectionAgainReplacesItsStream) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    RoomReply again = publish("a", "u1:video:cam0");
    EXPECT_EQ("2", parsedArgs(again.ackArgs)[1].asString());
    ASSERT_EQ(2u, again.notifications.size());
    EXPECT_EQ("b onRemoveStream [{\"id\":\"1\"}]", described(again)[0]);
    EXPECT_EQ("onAddStream", again.notifications[1].event);
    EXPECT_EQ(1u, readJoinAckRoom(parsedArgs(join("c", joinBody("u3", "demo")).ackArgs))
                      .streams.size());
}

TEST_F(RoomDirectoryTest, PublishRefusals) {
    EXPECT_EQ(1, code(publish("a", "u1:video:cam0")));  // not in a room
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    // The connection id names the user others will see; it must be the publisher.
    for (const char* foreign : {"u2:video:cam0", "u10:video:cam0", "u1", ""}) {
        RoomReply reply = publish("a", foreign);
        EXPECT_EQ(6, code(reply)) << foreign;
        EXPECT_TRUE(reply.notifications.empty()) << foreign;
    }
    for (size_t i = 0; i < RoomDirectory::kMaxStreamsPerMember; ++i)
        ASSERT_EQ(0, code(publish("a", "u1:file:" + std::to_string(i))));
    EXPECT_EQ(6, code(publish("a", "u1:file:one-more")));
}

TEST_F(RoomDirectoryTest, SubscribeAndUnsubscribe) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    RoomReply known = send("b", "subscribe", "[{\"streamId\":\"1\",\"superversion\":1}, \"\"]");
    EXPECT_EQ("[0,true]", known.ackArgs);
    EXPECT_TRUE(known.notifications.empty());
    EXPECT_EQ("u2 in demo: subscribed stream 1 (u1:video:cam0)", known.line);
    EXPECT_EQ(2, code(send("b", "subscribe", "[{\"streamId\":\"7\"}, \"\"]")));
    EXPECT_EQ(1, code(send("z", "subscribe", "[{\"streamId\":\"1\"}, \"\"]")));
    EXPECT_EQ("[0]", send("b", "unsubscribe", "[\"1\", {\"reason\":0}]").ackArgs);
}

TEST_F(RoomDirectoryTest, OnlyThePublisherUnpublishes) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    RoomReply foreign = send("b", "unpublish", "[\"1\", {\"reason\":0}]");
    EXPECT_EQ(6, code(foreign));
    EXPECT_TRUE(foreign.notifications.empty());
    EXPECT_EQ(2, code(send("a", "unpublish", "[\"9\", {\"reason\":0}]")));
    RoomReply own = send("a", "unpublish", "[\"1\", {\"reason\":0}]");
    EXPECT_EQ("[0]", own.ackArgs);
    EXPECT_EQ(std::vector<std::string>{"b onRemoveStream [{\"id\":\"1\"}]"}, described(own));
    EXPECT_EQ(2, code(send("b", "subscribe", "[{\"streamId\":\"1\"}, \"\"]")));
}

TEST_F(RoomDirectoryTest, LeavingRemovesTheStreamsThenTheUser) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    join("c", joinBody("u3", "demo"));
    publish("a", "u1:video:cam0");
    RoomReply left = send("a", "leaveRoom", "[null]");
    EXPECT_EQ((std::vector<std::string>{"b onRemoveStream [{\"id\":\"1\"}]",
                                        "c onRemoveStream [{\"id\":\"1\"}]",
                                        "b participantLeft [\"u1\",\"demo\",0]",
                                        "c participantLeft [\"u1\",\"demo\",0]"}),
              described(left));
    EXPECT_EQ("u1 in demo left; told 4 members", left.line);
    EXPECT_EQ((std::vector<std::string>{"u2", "u3"}), directory.usersOf("demo"));
    EXPECT_TRUE(directory.onSessionEnded("a", "its session ended").notifications.empty());

    RoomReply dropped = directory.onSessionEnded("b", "its session ended");
    EXPECT_EQ(std::vector<std::string>{"c participantLeft [\"u2\",\"demo\",1]"},
              described(dropped));
    EXPECT_EQ("u2 in demo dropped (its session ended); told 1 member", dropped.line);
    send("c", "leaveRoom", "[null]");
    EXPECT_EQ(0u, directory.roomCount());
}

TEST_F(RoomDirectoryTest, ARejoinOverANewSessionDropsTheEarlierOne) {
    join("a", joinBody("u1", "demo"));
    join("b", joinBody("u2", "demo"));
    publish("a", "u1:video:cam0");
    RoomReply rejoin = join("a2", joinBody("u1", "demo"));
    EXPECT_EQ((std::vector<std::string>{"b onRemoveStream [{\"id\":\"1\"}]",
                                        "b participantLeft [\"u1\",\"demo\",1]",
                                        "b participantJoined [{\"id\":\"u1\",\"properties\":"
                                        "{\"nick\":\"u1\"}}]"}),
              described(rejoin));
    JoinAckRoom room = readJoinAckRoom(parsedArgs(rejoin.ackArgs));
    ASSERT_EQ(1u, room.users.size());
    EXPECT_EQ("u2", room.users[0].userId);
    EXPECT_TRUE(room.streams.empty());
    EXPECT_EQ((std::vector<std::string>{"u2", "u1"}), directory.usersOf("demo"));
    // The replaced session is no member any more.
    EXPECT_EQ(1, code(publish("a", "u1:video:cam0")));
    EXPECT_TRUE(directory.onSessionEnded("a", "its session ended").notifications.empty());
}

TEST_F(RoomDirectoryTest, ASessionJoiningAnotherRoomLeavesItsFirst) {
    join("a", joinBody("u1", "one"));
    join("b", joinBody("u2", "one"));
    RoomReply moved = join("a", joinBody("u1", "two"));
    EXPECT_EQ(std::vector<std::string>{"b participantLeft [\"u1\",\"one\",1]"}, described(moved));
    EXPECT_EQ(std::vector<std::string>{"u2"}, directory.usersOf("one"));
    EXPECT_EQ(std::vector<std::string>{"u1"}, directory.usersOf("two"));
}

TEST_F(RoomDirectoryTest, OtherEventsAreNotAnswered) {
    join("a", joinBody("u1", "demo"));
    RoomReply reply = send("a", "signaling_message", "[{}]");
    EXPECT_TRUE(reply.ackArgs.empty());
    EXPECT_TRUE(reply.notifications.empty());
    EXPECT_EQ("u1 in demo: \"signaling_message\" is not served here, ignored", reply.line);
    EXPECT_EQ("u1 in demo: client role audience",
              send("a", "setClientRole", "[\"audience\"]").line);
}
