/*
 * Plays a client against a RoomDirectory in memory, with no sockets, to check how a network-test
 * room echoes a member's own streams. SetUp() joins the room as member "m"; each test then sends
 * signalling messages through send() and reads the RoomReply: the acknowledgement, the
 * notifications to members and the printed line. A stream must be published before it can be
 * subscribed or negotiated, so the tests begin with publish(). The last test joins an ordinary
 * room as a second member to show the contrast.
 */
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

constexpr char kUser[] = "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
constexpr char kEchoRoom[] = "0f8e2a3c-5b6d-4e7f-8a9b-0c1d2e3f4a5b:serverMediaNetDect";

// A text that does not parse is reported by EXPECT_TRUE, which does not stop the test.
JsonArray parsedArgs(const std::string& text) {
    JsonValue value;
    EXPECT_TRUE(parseJsonWithRapidJson(text, value)) << text;
    return value.asArray();
}

// A network-test room of the room server: its one member hears of its own streams, subscribes
// them back with a delay, and names the direction of each negotiation about them.
class EchoRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        JoinRoomInputs inputs;
        inputs.userId = kUser;
        inputs.channelId = kEchoRoom;
        inputs.joinInfo = "{}";
        inputs.serialId = kEchoRoom;
        // The signature covers this room and user and comes from the same signer the directory
        // holds, as a join prepared by the API host would.
        inputs.joinSignalSign = signer.sign(kEchoRoom, kUser);
        inputs.sdkName = "C++ SDK";
        inputs.sdkVersion = "cpp 3.6.0";
        RoomReply joined = send("joinRoom", "[" + jsonText(JsonValue(joinRoomBody(inputs))) + "]");
        ASSERT_EQ(0, code(joined)) << joined.line;
    }

    RoomReply send(const std::string& event, const std::string& args) {
        SignalMessage message;
        message.id = 1;
        message.event = event;
        message.args = args;
        return directory.onMessage("m", message);
    }

    RoomReply publish(const std::string& connectionId) {
        JsonObject body{{"extensionId", JsonValue(connectionId)}, {"audio", JsonValue(true)}};
        return send("publish", "[" + jsonText(JsonValue(body)) + ", \"\"]");
    }

    // The first element of an acknowledgement is its result code, 0 for success: "[0,true]" gives
    // 0.
    static int32_t code(const RoomReply& reply) { return parsedArgs(reply.ackArgs)[0].asInt(); }

    static std::vector<std::string> described(const RoomReply& reply) {
        std::vector<std::string> texts;
        for (const RoomDelivery& d : reply.notifications)
            texts.push_back(d.member + " " + d.event);
        return texts;
    }

    // Must stay declared before directory: members are initialised in this order, and directory's
    // initialiser uses signer.
    JoinSigner signer{"secret of the test"};
    // The clock is a constant, so no reply depends on when the test runs.
    RoomDirectory directory{signer, [] { return int64_t{1700000000123}; }};
};

} // namespace

TEST_F(EchoRoomTest, TheMemberHearsItsOwnStreamAndSubscribesItDelayed) {
    const std::string connection = std::string(kUser) + ":audio:audio";
    RoomReply published = publish(connection);
    ASSERT_EQ(0, code(published));
    ASSERT_EQ(std::vector<std::string>{"m onAddStream"}, described(published));
    const JsonObject announced = parsedArgs(published.notifications[0].args)[0].asObject();
    EXPECT_EQ(connection, announced.at("extensionId").asString());
    EXPECT_EQ(kUser, announced.at("user").asString());

    // "1" is the id the room gave to the first stream published in it; the printed line below ties
    // it back to the connection.
    RoomReply subscribed = send("subscribe", R"([{"delay":2000,"streamId":"1","superversion":1},""])");
    EXPECT_EQ("[0,true]", subscribed.ackArgs);
    EXPECT_EQ(std::string(kUser) + " in " + kEchoRoom + ": subscribed stream 1 (" + connection +
                  "), delayed 2000 ms",
              subscribed.line);

    RoomReply withdrawn = send("unpublish", R"(["1",{"reason":0}])");
    EXPECT_EQ(std::vector<std::string>{"m onRemoveStream"}, described(withdrawn));
}

TEST_F(EchoRoomTest, ADelayMustBeAWholeCountOfMilliseconds) {
    ASSERT_EQ(0, code(publish(std::string(kUser) + ":audio:audio")));
    // Each text is spliced into the JSON unquoted, so the third row sends "delay":"2000", a
    // string, and is refused although its digits would make a valid delay.
    for (const char* delay : {"-1", "1.5", "\"2000\"", "true", "null"}) {
        RoomReply reply = send("subscribe", std::string(R"([{"delay":)") + delay +
                                                R"(,"streamId":"1"},""])");
        EXPECT_EQ(RoomDirectory::kAckRefused, code(reply)) << delay;
    }
    // Zero is the smallest delay accepted.
    EXPECT_EQ(0, code(send("subscribe", R"([{"delay":0,"streamId":"1"},""])")));
}

TEST_F(EchoRoomTest, AnOfferAboutAnOwnStreamNamesItsDirection) {
    ASSERT_EQ(0, code(publish(std::string(kUser) + ":audio:audio")));
    // ispublisher is a fragment of JSON put after "streamId"; the empty one leaves the field out.
    // A null answered marks a row that must be refused. In a room that echoes, the same stream is
    // both sent and received by one member, so an offer without a direction is ambiguous, and the
    // number 1 does not stand in for true.
    const struct {
        const char* ispublisher;
        int32_t code;
        const char* answered;
    } cases[] = {
        {",\"ispublisher\":true", 0, "\"ispublisher\":true"},
        {",\"ispublisher\":false", 0, "\"ispublisher\":false"},
        {"", RoomDirectory::kAckRefused, nullptr},
        {",\"ispublisher\":1", RoomDirectory::kAckRefused, nullptr},
    };
    for (const auto& c : cases) {
        // Within the raw string \r\n stays as backslash escapes, which the JSON parser turns into
        // the line ends of the SDP.
        RoomReply reply = send("signaling_message",
                               std::string(R"([{"msg":{"sdp":"v=0\r\nm=audio 9 RTP/AVP 111\r\n",)"
                                           R"("type":"offer"},"streamId":"1")") +
                                   c.ispublisher + "},\"\"]");
        EXPECT_EQ(c.code, code(reply)) << c.ispublisher << " " << reply.line;
        if (!c.answered) {
            // A refused offer must not reach the member in any form.
            EXPECT_TRUE(reply.notifications.empty());
            continue;
        }
        ASSERT_EQ(2u, reply.notifications.size());
        EXPECT_NE(std::string::npos, reply.notifications[0].args.find(c.answered))
            << reply.notifications[0].args;
    }
}

TEST_F(EchoRoomTest, AnOrdinaryRoomDoesNotEchoTheOwnStream) {
    JoinRoomInputs inputs;
    inputs.userId = "u1";
    inputs.channelId = "demo";
    inputs.joinInfo = "{}";
    inputs.serialId = "demo";
    inputs.joinSignalSign = signer.sign("demo", "u1");
    inputs.sdkName = "C++ SDK";
    inputs.sdkVersion = "cpp 3.6.0";
    SignalMessage join;
    join.id = 1;
    join.event = "joinRoom";
    join.args = "[" + jsonText(JsonValue(joinRoomBody(inputs))) + "]";
    ASSERT_EQ(0, code(directory.onMessage("o", join)));
    SignalMessage publishing;
    publishing.id = 2;
    publishing.event = "publish";
    publishing.args = R"([{"extensionId":"u1:audio:audio"},""])";
    RoomReply published = directory.onMessage("o", publishing);
    ASSERT_EQ(0, code(published));
    // The publisher is the room's only member, so with no echo there is nobody to tell.
    EXPECT_TRUE(published.notifications.empty());
}
