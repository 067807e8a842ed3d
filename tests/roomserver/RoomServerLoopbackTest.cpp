#include "room/channel/join/JoinAckReader.h"
#include "room/channel/join/JoinRoomBody.h"
#include "tests/support/RoomMemberClient.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/JsonBuild.h"
#include "tools/roomserver/RoomServer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace orvo;

namespace {

// One address per test: ctest runs them side by side, each with port 3000.
const char kServerHost[] = "127.0.0.161";
const char kDroppedHost[] = "127.0.0.163";
const char kIntruderHost[] = "127.0.0.164";
const char kSilentHost[] = "127.0.0.165";
const char kChannel[] = "demo";

class RoomServerLoopbackTest : public ::testing::Test {
protected:
    void start(const char* host, int idleSeconds = 15) {
        RoomServerOptions options;
        options.host = host;
        options.tokenSeconds = 600;
        options.idleSeconds = idleSeconds;
        server = std::make_unique<RoomServer>(options, printer);
        ASSERT_TRUE(server->bound()) << host;
    }

    // Two members join; `end` ends the first one's presence without "leaveRoom"; the second
    // hears that it left as dropped, and the server prints `line`.
    void expectDroppedWhen(const char* host, int idleSeconds, void (RoomMemberClient::*end)(),
                           const std::string& line) {
        ASSERT_NO_FATAL_FAILURE(start(host, idleSeconds));
        RoomMemberClient first(host, kChannel, "u1");
        RoomMemberClient second(host, kChannel, "u2");
        ASSERT_EQ(0, readAckResult(kJoinRoomEvent, first.join()).code);
        ASSERT_EQ(0, readAckResult(kJoinRoomEvent, second.join()).code);
        (first.*end)();
        const SignalMessage left = second.notification(0);
        EXPECT_EQ("participantLeft", left.event);
        EXPECT_EQ("[\"u1\",\"demo\",1]",
                  jsonText(JsonValue(RoomMemberClient::parsedArgs(left.args))));
        server.reset();  // its threads are done printing
        EXPECT_NE(std::string::npos, printed.str().find(line)) << printed.str();
    }

    std::ostringstream printed;
    EventPrinter printer{printed};
    std::unique_ptr<RoomServer> server;
};

} // namespace

TEST_F(RoomServerLoopbackTest, TwoMembersSeeEachOtherAndEachOthersStreams) {
    ASSERT_NO_FATAL_FAILURE(start(kServerHost));
    EXPECT_EQ(3000, server->apiPort());
    RoomMemberClient first(kServerHost, kChannel, "u1");
    const ChannelSessionInfo session = first.getConfig();
    ASSERT_EQ(1u, session.signalLines.size());
    EXPECT_EQ(kServerHost, session.signalLines[0].signal_udp_addr);
    EXPECT_EQ(server->signalPort(), session.signalLines[0].signal_udp_port_msg);
    EXPECT_EQ(600, session.tokenSecondsLeft);

    JsonArray ack = first.join();
    ASSERT_EQ(0, readAckResult(kJoinRoomEvent, ack).code);
    EXPECT_TRUE(readJoinAckRoom(ack).users.empty());

    RoomMemberClient second(kServerHost, kChannel, "u2");
    ack = second.join();
    ASSERT_EQ(0, readAckResult(kJoinRoomEvent, ack).code);
    const JoinAckRoom room = readJoinAckRoom(ack);
    ASSERT_EQ(1u, room.users.size());
    EXPECT_EQ("u1", room.users[0].userId);
    EXPECT_EQ("{}", room.users[0].propertiesText);
    const SignalMessage joined = first.notification(0);
    EXPECT_EQ("participantJoined", joined.event);
    EXPECT_EQ("u2", RoomMemberClient::parsedArgs(joined.args)[0].asObject()["id"].asString());
    EXPECT_EQ(-1, joined.id);

    ack = first.request("publish",
                        "[{\"extensionId\":\"u1:video:cam0\",\"audio\":true,\"video\":true}, \"\"]");
    ASSERT_EQ(2u, ack.size());
    EXPECT_EQ(0, ack[0].asInt());
    const std::string streamId = ack[1].asString();
    const SignalMessage added = second.notification(0);
    EXPECT_EQ("onAddStream", added.event);
    JsonObject record = RoomMemberClient::parsedArgs(added.args)[0].asObject();
    EXPECT_EQ(streamId, record["id"].asString());
    EXPECT_EQ("u1:video:cam0", record["extensionId"].asString());

    ack = second.request("subscribe",
                         "[{\"streamId\":\"" + streamId + "\",\"superversion\":1}, \"\"]");
    EXPECT_EQ("[0,true]", jsonText(JsonValue(ack)));
    ack = first.request("unpublish", "[\"" + streamId + "\", {\"reason\":0}]");
    EXPECT_EQ(0, readAckResult("unpublish", ack).code);
    EXPECT_EQ("[{\"id\":\"" + streamId + "\"}]",
              jsonText(JsonValue(RoomMemberClient::parsedArgs(second.notification(1).args))));

    // "leaveRoom" goes without an id, as the channel sends it, and gets no answer.
    first.send("leaveRoom", "[null]", false);
    const SignalMessage left = second.notification(2);
    EXPECT_EQ("participantLeft", left.event);
    EXPECT_EQ("[\"u1\",\"demo\",0]", jsonText(JsonValue(RoomMemberClient::parsedArgs(left.args))));
    first.closeSession();
    EXPECT_EQ(1u, first.notificationCount());

    server.reset();  // its threads are done printing
    const std::string lines = printed.str();
    for (const char* expected :
         {"getconfig of u1 for demo: signalling at 127.0.0.161:",
          "u1 joined demo (rtc, host); 0 users already there, 0 streams",
          "u2 joined demo (rtc, host); 1 user already there, 0 streams; told 1 member",
          "u1 in demo: published u1:video:cam0 as stream 1; told 1 member",
          "u2 in demo: subscribed stream 1 (u1:video:cam0)",
          "u1 in demo: unpublished stream 1 (u1:video:cam0); told 1 member",
          "u1 in demo left; told 1 member"})
        EXPECT_NE(std::string::npos, lines.find(expected)) << expected << "\n" << lines;
    EXPECT_EQ(std::string::npos, lines.find("token-of-")) << lines;
}

TEST_F(RoomServerLoopbackTest, ASessionThatEndsWithoutLeavingIsDropped) {
    expectDroppedWhen(kDroppedHost, 15, &RoomMemberClient::closeSession,
                      "u1 in demo dropped (its session ended)");
}

TEST_F(RoomServerLoopbackTest, AMemberThatFallsSilentIsDropped) {
    expectDroppedWhen(kSilentHost, 1, &RoomMemberClient::vanish,
                      "u1 in demo dropped (silent for 1000 ms)");
}

TEST_F(RoomServerLoopbackTest, AJoinInAnotherUsersNameIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start(kIntruderHost));
    RoomMemberClient intruder(kIntruderHost, kChannel, "u2");
    ASSERT_EQ(0, readAckResult(kJoinRoomEvent, intruder.join()).code);
    // u2 asks to be u1 with the signature its own getconfig gave it.
    const ChannelSessionInfo own = intruder.getConfig();
    JoinRoomInputs inputs;
    inputs.userId = "u1";
    inputs.channelId = kChannel;
    inputs.serialId = own.serialId;
    inputs.joinSignalSign = own.joinSignalSign;
    JsonArray ack = intruder.request(kJoinRoomEvent,
                                     "[" + jsonText(JsonValue(joinRoomBody(inputs))) + "]");
    const AckResult result = readAckResult(kJoinRoomEvent, ack);
    EXPECT_EQ(RoomDirectory::kAckRefused, result.code);
    EXPECT_EQ("the sign key is not the one its getconfig was given", result.errorMessage);
}
