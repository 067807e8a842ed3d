/*
 * Runs a room server on loopback addresses and drives it with client members, checking what they
 * receive and what the server prints. A test starts the fixture's server, joins its members, sends
 * commands and then checks acks, which answer one request, and notifications, which are read by
 * their position in what a member has received. Those positions depend on every earlier event that
 * reached the same member, so adding a join, publish or message to a test shifts the later
 * indexes. The printed text is collected in a string stream and read only after the server has
 * been destroyed.
 */
#include "common/JsonValue.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/join/JoinRoomBody.h"
#include "tests/support/RoomMemberClient.h"
#include "tools/roomserver/EventPrinter.h"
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
const char kStreamsHost[] = "127.0.0.166";
const char kNegotiationHost[] = "127.0.0.167";
const char kMessagesHost[] = "127.0.0.168";
const char kChannel[] = "demo";

// Holds what every test shares: the captured output and the server writing to it. GoogleTest
// builds a new fixture for each test, so no room, member or printed line carries over from one
// test to the next.
class RoomServerLoopbackTest : public ::testing::Test {
protected:
    // A failed ASSERT here only returns from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. Without that, the clients would go on to
    // talk to a server that never bound its address. The 600 seconds set here are what the
    // getconfig check in the first test expects back.
    void start(const char* host, int idleSeconds = 15) {
        RoomServerOptions options;
        options.host = host;
        options.tokenSeconds = 600;
        options.idleSeconds = idleSeconds;
        server = std::make_unique<RoomServer>(options, printer);
        // The host is added to the message because each test uses its own address, so a failure
        // shows which one could not be bound.
        ASSERT_TRUE(server->bound()) << host;
    }

    // Two members join; `end` ends the first one's presence without "leaveRoom"; the second
    // hears that it left as dropped, and the server prints `line`.
    void expectDroppedWhen(const char* host, int idleSeconds, void (RoomMemberClient::*end)(),
                           const std::string& line) {
        ASSERT_NO_FATAL_FAILURE(start(host, idleSeconds));
        // Both clients outlive the server.reset() below, as they are locals destroyed only when
        // the helper returns.
        RoomMemberClient first(host, kChannel, "u1");
        RoomMemberClient second(host, kChannel, "u2");
        ASSERT_EQ(0, readAckResult(kJoinRoomEvent, first.join()).code);
        ASSERT_EQ(0, readAckResult(kJoinRoomEvent, second.join()).code);
        (first.*end)();
        // The second member joined last and nobody publishes, so the departure is the very first
        // notification it gets, at index 0.
        const SignalMessage left = second.notification(0);
        EXPECT_EQ("participantLeft", left.event);
        // The last element tells how the member went: 1 here for a drop, 0 after "leaveRoom" and 2
        // after an eviction in the other tests.
        EXPECT_EQ("[\"u1\",\"demo\",1]",
                  jsonText(JsonValue(RoomMemberClient::parsedArgs(left.args))));
        server.reset();  // its threads are done printing
        EXPECT_NE(std::string::npos, printed.str().find(line)) << printed.str();
    }

    // Both join; the first has heard of the second.
    static void joinBoth(RoomMemberClient& first, RoomMemberClient& second) {
        // The order of the joins matters: the first member must already be in the room to be
        // notified of the second. Afterwards index 0 of the first member is used up, so its next
        // notification is 1, while the second member's next one is still 0.
        ASSERT_EQ(0, readAckResult(kJoinRoomEvent, first.join()).code);
        ASSERT_EQ(0, readAckResult(kJoinRoomEvent, second.join()).code);
        EXPECT_EQ("participantJoined", first.notification(0).event);
    }

    // The order of these three members matters. The printer refers to the stream, so the stream is
    // declared before it, and the server comes last so that it is destroyed first, while the
    // printer it was given and the stream behind it still exist.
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
    // The options name no signalling port, so the expected value is asked of the server instead of
    // being written as a constant.
    EXPECT_EQ(server->signalPort(), session.signalLines[0].signal_udp_port_msg);
    EXPECT_EQ(600, session.tokenSecondsLeft);

    JsonArray ack = first.join();
    ASSERT_EQ(0, readAckResult(kJoinRoomEvent, ack).code);
    // The user list in a join ack leaves out the joiner itself: it is empty for u1, who comes
    // first, and holds just u1 when u2 joins below.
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

    // The body is built here rather than with publishArgs so that the video flag can be set on it
    // before it is turned into text. The request's arguments are an array of this body and an
    // empty string.
    JsonObject body = RoomMemberClient::publishBody("u1:video:cam0");
    body["video"] = true;
    ack = first.request("publish", "[" + jsonText(JsonValue(body)) + ", \"\"]");
    // A successful publish is answered with code 0 and the new stream's id. The size is asserted
    // before indexing, since a shorter ack would make the reads below go out of range.
    ASSERT_EQ(2u, ack.size());
    EXPECT_EQ(0, ack[0].asInt());
    const std::string streamId = ack[1].asString();
    const SignalMessage added = second.notification(0);
    EXPECT_EQ("onAddStream", added.event);
    JsonObject record = RoomMemberClient::parsedArgs(added.args)[0].asObject();
    EXPECT_EQ(streamId, record["id"].asString());
    EXPECT_EQ("u1:video:cam0", record["extensionId"].asString());

    // The id handed to the publisher is used by the other member to subscribe, which shows that
    // both sides name the stream alike.
    ack = second.request("subscribe",
                         "[{\"streamId\":\"" + streamId + "\",\"superversion\":1}, \"\"]");
    EXPECT_EQ("[0,true]", jsonText(JsonValue(ack)));
    ack = first.request("unpublish", "[\"" + streamId + "\", {\"reason\":0}]");
    EXPECT_EQ(0, readAckResult("unpublish", ack).code);
    EXPECT_EQ("[{\"id\":\"" + streamId + "\"}]",
              jsonText(JsonValue(RoomMemberClient::parsedArgs(second.notification(1).args))));

    // "leaveRoom" goes without an id, as the channel sends it, and gets no answer.
    first.send("leaveRoom", "[null]", false);
    // The second member has seen the stream added at 0 and removed at 1. As u1 has no stream left
    // when it leaves, its departure follows directly at 2.
    const SignalMessage left = second.notification(2);
    EXPECT_EQ("participantLeft", left.event);
    EXPECT_EQ("[\"u1\",\"demo\",0]", jsonText(JsonValue(RoomMemberClient::parsedArgs(left.args))));
    first.closeSession();
    // The one notification is u2's "participantJoined". The first member's own publish, unpublish
    // and leave were reported to u2 but not back to itself.
    EXPECT_EQ(1u, first.notificationCount());

    server.reset();  // its threads are done printing
    const std::string lines = printed.str();
    // These are fragments to be found anywhere in the output, so their order is not checked. The
    // address is spelled out again, so changing kServerHost means changing it here too. The
    // printed streams are numbered, "stream 1", instead of showing the id used in the messages.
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

// The idle limit of 15 seconds stays out of the way, and the expected line names the ended session
// as the cause, so a drop through silence would not satisfy the test.
TEST_F(RoomServerLoopbackTest, ASessionThatEndsWithoutLeavingIsDropped) {
    expectDroppedWhen(kDroppedHost, 15, &RoomMemberClient::closeSession,
                      "u1 in demo dropped (its session ended)");
}

// An idle limit of 1 second is used to keep the wait short. The expected line contains the
// resulting 1500 ms, so the two have to be changed together.
TEST_F(RoomServerLoopbackTest, AMemberThatFallsSilentIsDropped) {
    expectDroppedWhen(kSilentHost, 1, &RoomMemberClient::vanish,
                      "u1 in demo dropped (silent for 1500 ms)");
}

TEST_F(RoomServerLoopbackTest, AJoinInAnotherUsersNameIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start(kIntruderHost));
    RoomMemberClient intruder(kIntruderHost, kChannel, "u2");
    // The member first joins properly under its own name, so the later refusal cannot come from a
    // broken connection or a room it could not enter.
    ASSERT_EQ(0, readAckResult(kJoinRoomEvent, intruder.join()).code);
    // u2 asks to be u1 with the signature its own getconfig gave it.
    const ChannelSessionInfo own = intruder.getConfig();
    // Only the user id is foreign. The channel, serial id and signature are the ones that belong
    // to u2, which leaves the mismatch between name and signature as the reason for the refusal.
    JoinRoomInputs inputs;
    inputs.userId = "u1";
    inputs.channelId = kChannel;
    inputs.serialId = own.serialId;
    inputs.joinSignalSign = own.joinSignalSign;
    JsonArray ack = intruder.request(kJoinRoomEvent,
                                     "[" + jsonText(JsonValue(joinRoomBody(inputs))) + "]");
    const AckResult result = readAckResult(kJoinRoomEvent, ack);
    EXPECT_EQ(RoomDirectory::kAckRefused, result.code);
    // The text is compared as well as the code, so a refusal for some other reason would fail the
    // test.
    EXPECT_EQ("the sign key is not the one its getconfig was given", result.errorMessage);
}

TEST_F(RoomServerLoopbackTest, StreamsAreRelayedUpdatedAndWithdrawnWithTheirMember) {
    ASSERT_NO_FATAL_FAILURE(start(kStreamsHost));
    RoomMemberClient first(kStreamsHost, kChannel, "u1");
    RoomMemberClient second(kStreamsHost, kChannel, "u2");
    ASSERT_NO_FATAL_FAILURE(joinBoth(first, second));

    std::vector<std::string> streamIds;
    // Publishing one after the other keeps three orders equal: entry i of streamIds, the i-th
    // "onAddStream" at the second member, and the i-th stream in a later joiner's ack.
    for (const char* connection : {"u1:video:cam0", "u1:audio:audio"}) {
        const JsonArray ack = first.request("publish", RoomMemberClient::publishArgs(connection));
        // Checked before ack[1] is read, because that place can hold an error text instead of an
        // id, as the "unknown event" answer further down shows.
        ASSERT_EQ(0, readAckResult("publish", ack).code);
        streamIds.push_back(ack[1].asString());
    }
    for (size_t i = 0; i < 2; ++i) {
        const SignalMessage added = second.notification(i);
        EXPECT_EQ("onAddStream", added.event);
        JsonObject record = RoomMemberClient::parsedArgs(added.args)[0].asObject();
        EXPECT_EQ(streamIds[i], record["id"].asString());
        EXPECT_EQ("u1", record["user"].asString());
        // The expected type is the middle part of the published name: "u1:video:cam0" gives
        // "video" and "u1:audio:audio" gives "audio".
        EXPECT_EQ(i == 0 ? "video" : "audio", record["type"].asString());
    }
    EXPECT_EQ("[0,true]", jsonText(JsonValue(second.request(
                              "subscribe", "[{\"streamId\":\"" + streamIds[0] +
                                               "\",\"superversion\":1}, \"\"]"))));

    // The client sends attribute changes without an id.
    first.send("updateStreamAttributes",
               "[{\"attrs\":{\"mute_audio\":true},\"id\":\"" + streamIds[1] + "\"}]", false);
    // Index 2 follows the two added streams. The second member subscribed only to the video
    // stream, yet it is told of the change to the audio one, so these updates do not depend on a
    // subscription.
    const SignalMessage updated = second.notification(2);
    EXPECT_EQ("onUpdateAttributeStream", updated.event);
    EXPECT_EQ("[{\"attrs\":{\"mute_audio\":true},\"id\":\"" + streamIds[1] + "\"}]",
              jsonText(JsonValue(RoomMemberClient::parsedArgs(updated.args))));

    // A late joiner gets no "onAddStream" for streams that already exist; it finds them in its
    // join ack, in the order they were published and with attribute changes already applied, here
    // mute_audio on the second.
    RoomMemberClient third(kStreamsHost, kChannel, "u3");
    const JoinAckRoom room = readJoinAckRoom(third.join());
    ASSERT_EQ(2u, room.streams.size());
    EXPECT_EQ(streamIds[0], room.streams[0].asObject()["id"].asString());
    EXPECT_TRUE(room.streams[1].asObject()["attributes"].asObject()["mute_audio"].asBool());

    // An event the server does not serve is answered all the same.
    EXPECT_EQ("[3,\"unknown event\"]",
              jsonText(JsonValue(third.request("noSuchEvent", "[null]"))));

    first.closeSession();
    // When a member's session ends, its streams are withdrawn first, in the order they were
    // published, and only then is its departure announced. For the third member that makes indexes
    // 0, 1 and 2.
    for (size_t i = 0; i < 2; ++i) {
        const SignalMessage removed = third.notification(i);
        EXPECT_EQ("onRemoveStream", removed.event);
        EXPECT_EQ("[{\"id\":\"" + streamIds[i] + "\"}]",
                  jsonText(JsonValue(RoomMemberClient::parsedArgs(removed.args))));
    }
    EXPECT_EQ("participantLeft", third.notification(2).event);
    // The second member's count is higher: streams added at 0 and 1, the attribute change at 2, u3
    // joining at 3, the removals at 4 and 5, and the departure at 6.
    EXPECT_EQ("onRemoveStream", second.notification(4).event);
    EXPECT_EQ("participantLeft", second.notification(6).event);

    // Every command and notice is in the server's output with its argument text.
    const std::string signature = third.getConfig().joinSignalSign;
    // The signature is fetched above, before this line, because getConfig needs a running server.
    // The reset must in turn come before the output is read, as the server's threads may still be
    // printing until then.
    server.reset();
    const std::string lines = printed.str();
    // The vector holds std::string rather than char pointers because the expected texts are put
    // together from stream ids known only at run time. JSON objects are matched as text, so the
    // order of their keys counts.
    for (const std::string& expected : std::vector<std::string>{
             "from u1 in demo: publish " + RoomMemberClient::publishArgs("u1:video:cam0"),
          "to u1 in demo: publish-ack [0,\"" + streamIds[0] + "\"]",
          "to u2 in demo: onAddStream [{\"audio\":true,\"data\":false,"
          "\"extensionId\":\"u1:video:cam0\",\"id\":\"" +
              streamIds[0] +
              "\",\"minVideoBW\":0,\"norecord\":false,\"state\":\"ms\",\"superversion\":1,"
              "\"type\":\"video\",\"user\":\"u1\"}]",
          "from u1 in demo: updateStreamAttributes [{\"attrs\":{\"mute_audio\":true},\"id\":\"" +
              streamIds[1] + "\"}]",
          "to u3 in demo: noSuchEvent-ack [3,\"unknown event\"]",
          std::string("\"signKey\":\"***\"")})
        EXPECT_NE(std::string::npos, lines.find(expected)) << expected << "\n" << lines;
    // Together with the masked "signKey" expected above, this checks that the join body is printed
    // but the signature in it is not.
    EXPECT_EQ(std::string::npos, lines.find(signature)) << lines;
}

TEST_F(RoomServerLoopbackTest, OffersOfPublisherAndSubscriberAreAnsweredThenReady) {
    ASSERT_NO_FATAL_FAILURE(start(kNegotiationHost));
    RoomMemberClient first(kNegotiationHost, kChannel, "u1");
    RoomMemberClient second(kNegotiationHost, kChannel, "u2");
    ASSERT_NO_FATAL_FAILURE(joinBoth(first, second));
    const JsonArray ack = first.request("publish", RoomMemberClient::publishArgs("u1:video:cam0"));
    const std::string streamId = ack[1].asString();
    // The doubled backslashes put the JSON escapes for CR and LF into the message, so the SDP has
    // real line breaks only once the JSON is parsed. It offers one audio and one video section.
    const std::string offer = "[{\"msg\":{\"sdp\":\"v=0\\r\\nm=audio 9 RTP/AVP 111\\r\\n"
                              "m=video 9 RTP/AVP 96\\r\\n\",\"type\":\"offer\"},\"streamId\":\"" +
                              streamId + "\"}, \"\"]";
    // The receiving side subscribes first, as the client does.
    const std::string subscription =
        "[{\"streamId\":\"" + streamId + "\",\"superversion\":1}, \"\"]";
    EXPECT_EQ("[0,true]", jsonText(JsonValue(second.request("subscribe", subscription))));
    // Offers go without an id, as the client sends them.
    first.send("signaling_message", offer, false);
    // Both members send exactly the same offer for the same stream, so the server has to tell
    // publisher from subscriber by who sent it.
    second.send("signaling_message", offer, false);
    const struct {
        RoomMemberClient& member;
        // Index of the answer among this member's notifications; "ready" is expected directly
        // after it. Each member has had one notification before, so both start at 1 and get
        // "ready" at 2.
        size_t first;
        bool publisher;
    } senders[] = {{first, 1, true}, {second, 1, false}};  // after "participantJoined" / "onAddStream"
    for (const auto& sender : senders) {
        const SignalMessage answered = sender.member.notification(sender.first);
        EXPECT_EQ("signaling_message_mediaserver", answered.event);
        JsonObject answer = RoomMemberClient::parsedArgs(answered.args)[0].asObject();
        EXPECT_EQ(streamId, answer["streamId"].asString());
        EXPECT_EQ(sender.publisher, answer["ispublisher"].asBool());
        JsonObject mess = answer["mess"].asObject();
        EXPECT_EQ("answer", mess["type"].asString());
        const std::string sdp = mess["sdp"].asString();
        EXPECT_NE(std::string::npos, sdp.find("m=audio 9 RTP/AVP 111\r\n")) << sdp;
        // The direction is written from the server's side: it only receives from the publisher and
        // only sends to the subscriber.
        EXPECT_NE(std::string::npos, sdp.find(sender.publisher ? "a=recvonly" : "a=sendonly"));
        JsonObject ready =
            RoomMemberClient::parsedArgs(sender.member.notification(sender.first + 1).args)[0]
                .asObject();
        EXPECT_EQ("ready", ready["mess"].asObject()["type"].asString());
        EXPECT_EQ(sender.publisher, ready["ispublisher"].asBool());
    }
}

TEST_F(RoomServerLoopbackTest, MembersExchangeRoomMessagesAndAHostEvicts) {
    ASSERT_NO_FATAL_FAILURE(start(kMessagesHost));
    RoomMemberClient first(kMessagesHost, kChannel, "u1");
    RoomMemberClient second(kMessagesHost, kChannel, "u2");
    ASSERT_NO_FATAL_FAILURE(joinBoth(first, second));

    // Room messages go without an id, as the client sends them.
    first.send("sendChatMessage", "[{\"extraData\":null,\"msg\":\"hi\",\"toID\":\"__all\"}]", false);
    second.send("setProperty", "[{\"id\":\"u2\",\"properties\":{\"mic\":1},\"toID\":\"__all\"}]",
                false);
    // The two messages differ only in their id, so finding both in the third member's join ack
    // shows that the second did not replace the first.
    for (const char* id : {"m1", "m2"})
        first.send("pubMsg",
                   std::string("[{\"data\":\"d\",\"id\":\"") + id + "\",\"name\":\"n\",\"toID\":\"__all\"}]",
                   false);
    // The text sent had no "fromID"; the server adds the sender's id before passing the message
    // on.
    const SignalMessage chat = second.notification(0);
    EXPECT_EQ("sendChatMessage", chat.event);
    EXPECT_EQ("[{\"extraData\":null,\"fromID\":\"u1\",\"msg\":\"hi\",\"toID\":\"__all\"}]",
              jsonText(JsonValue(RoomMemberClient::parsedArgs(chat.args))));
    // The sender gets no copy of its own messages. The first member therefore has u2's property
    // change right after the join, at index 1, and the second has the two "pubMsg" right after the
    // chat message, at 1 and 2.
    EXPECT_EQ("setProperty", first.notification(1).event);
    EXPECT_EQ("pubMsg", second.notification(1).event);
    EXPECT_EQ("pubMsg", second.notification(2).event);

    // A relay start is answered with the relay state; its token never reaches the output.
    first.send("SDK_C2S",
               "[{\"data\":{\"action\":\"start\",\"destChannelInfos\":{\"other\":{\"token\":"
               "\"relay-secret\",\"uid\":\"r1\"}}},\"name\":\"ChannelMediaRelayControl\"}]",
               false);
    // Starting the relay gives the first member two state messages, "connecting" at 2 and
    // "connected" at 3. The "setProperty" at index 1 was already read above, so it cannot land
    // between them.
    JsonObject state = RoomMemberClient::parsedArgs(first.notification(2).args)[0].asObject();
    EXPECT_EQ("ChannelMediaRelayState", state["name"].asString());
    EXPECT_EQ("connecting", state["data"].asObject()["connState"].asString());
    state = RoomMemberClient::parsedArgs(first.notification(3).args)[0].asObject();
    EXPECT_EQ("connected", state["data"].asObject()["connState"].asString());

    first.send("evictParticipant", "[{\"id\":\"u2\",\"reason\":1}]", false);
    // The evicted member gets a notice of its own with just the reason, while the one who stays
    // sees an ordinary departure whose last element is 2.
    const SignalMessage evicted = second.notification(3);
    EXPECT_EQ("participantEvicted", evicted.event);
    EXPECT_EQ("[{\"reason\":1}]", jsonText(JsonValue(RoomMemberClient::parsedArgs(evicted.args))));
    EXPECT_EQ("[\"u2\",\"demo\",2]",
              jsonText(JsonValue(RoomMemberClient::parsedArgs(first.notification(4).args))));

    RoomMemberClient third(kMessagesHost, kChannel, "u3");
    const JoinAckRoom room = readJoinAckRoom(third.join());
    // Only the "pubMsg" messages are kept for later joiners, in the order they were sent. The chat
    // message is not among them, and the evicted u2 is gone from the user list.
    ASSERT_EQ(2u, room.storedMessages.size());
    EXPECT_EQ("m1", room.storedMessages[0].at("id").asString());
    EXPECT_EQ("m2", room.storedMessages[1].at("id").asString());
    ASSERT_EQ(1u, room.users.size());
    EXPECT_EQ("u1", room.users[0].userId);
    // The relay is u1's: a joiner is not told its state as if it were its own.
    EXPECT_FALSE(room.hasControlMessage);

    server.reset();
    const std::string lines = printed.str();
    EXPECT_EQ(std::string::npos, lines.find("relay-secret")) << lines;
    // The number in the printed line is the reason sent with the eviction, not the 2 that the
    // remaining member saw in "participantLeft".
    EXPECT_NE(std::string::npos, lines.find("u1 in demo: evicted u2 in demo (reason 1)")) << lines;
    // The command is printed as it was received, so there is no "fromID" here, unlike in the
    // message that reached the second member.
    EXPECT_NE(std::string::npos,
              lines.find("from u1 in demo: sendChatMessage [{\"extraData\":null,\"msg\":\"hi\","
                         "\"toID\":\"__all\"}]"))
        << lines;
}
