// The room server against a far end made of hand-built datagrams: what it answers is read with
// the client's own readers, and what it is sent may be malformed on purpose.
#include "common/JsonValue.h"
#include "common/RapidJsonReader.h"
#include "room/ChannelSessionInfo.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/join/JoinRoomBody.h"
#include "room/channel/join/RoomCheckAnswer.h"
#include "tests/support/RawMessageClient.h"
#include "tests/support/RoomMemberClient.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/RoomServer.h"
#include "transport/HttpApiRequest.h"
#include "transport/HttpApiResponse.h"
#include "transport/MessagePacket.h"
#include "transport/SignalMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvo;

namespace {

// One address per test: ctest runs them side by side, each with port 3000.
const char kRefusalHost[] = "127.0.0.159";
const char kSignalHost[] = "127.0.0.160";
const char kMalformedHost[] = "127.0.0.169";
const char kChannel[] = "demo";

// A room member made of hand-built datagrams on its signalling line: it sends texts as they are
// and reads what comes back with the client's framing, keeping the notifications apart.
class RawMember {
public:
    RawMember(const std::string& host, uint16_t port) : line_(host, port) {}

    void send(const std::string& text) { line_.send(MessagePacket::kTypeSignal, text); }
    // The next answer (a text with an id); the notifications before it are kept. An answer
    // with event "" at the deadline.
    SignalMessage answer() {
        std::string text;
        while (line_.receive(MessagePacket::kTypeSignal, text)) {
            SignalMessage message;
            EXPECT_TRUE(SignalMessage::fromFrame(text, message)) << text;
            if (message.id >= 0)
                return message;
            notices_.push_back(message);
        }
        return SignalMessage();
    }
    // `text` sent, then its answer.
    SignalMessage request(const std::string& text) {
        send(text);
        return answer();
    }
    // Notification number `index` (from 0); waits for it. Event "" at the deadline.
    SignalMessage notice(size_t index) {
        std::string text;
        while (notices_.size() <= index && line_.receive(MessagePacket::kTypeSignal, text)) {
            SignalMessage message;
            EXPECT_TRUE(SignalMessage::fromFrame(text, message)) << text;
            if (message.id < 0)
                notices_.push_back(message);
        }
        return notices_.size() > index ? notices_[index] : SignalMessage();
    }

private:
    RawMessageClient line_;
    std::vector<SignalMessage> notices_;
};

class RoomServerWireTest : public ::testing::Test {
protected:
    void start(const char* host, uint16_t apiPort = 3000) {
        RoomServerOptions options;
        options.host = host;
        options.apiPort = apiPort;
        server = std::make_unique<RoomServer>(options, printer);
        ASSERT_TRUE(server->bound()) << host;
    }

    // The getconfig query a channel of profile 0 builds.
    static std::string channelQuery(const std::string& channelId, const std::string& userId) {
        GetConfigQuery query;
        query.channelId = channelId;
        query.userId = userId;
        query.channelType = channelTypeText(0);
        return getConfigQueryText(query);
    }

    // A getconfig request with `query`, as its wire bytes.
    static std::string getConfigRequest(uint64_t requestId, const std::string& query) {
        HttpApiRequest request;
        request.requestId = requestId;
        request.host = "api.test";
        request.path = kGetConfigPath;
        request.query = query;
        request.updateLengths();
        const std::vector<uint8_t> bytes = request.encode();
        return std::string(bytes.begin(), bytes.end());
    }

    // The API host's answer to `request`, decoded as the client decodes it.
    static HttpApiResponse apiAnswer(RawMessageClient& client, const std::string& request) {
        client.send(MessagePacket::kTypeApi, request);
        std::string body;
        HttpApiResponse response;
        EXPECT_TRUE(client.receive(MessagePacket::kTypeApi, body));
        EXPECT_TRUE(HttpApiResponse::decode(reinterpret_cast<const uint8_t*>(body.data()),
                                            body.size(), response));
        return response;
    }

    // The room check answer to a getconfig of `userId`, read as the channel reads it.
    ChannelSessionInfo roomCheck(const char* host, const std::string& userId) {
        RawMessageClient api(host, server->apiPort());
        const HttpApiResponse response =
            apiAnswer(api, getConfigRequest(1, channelQuery(kChannel, userId)));
        JsonValue answer;
        EXPECT_TRUE(parseJsonWithRapidJson(response.body, answer)) << response.body;
        ChannelSessionInfo session;
        EXPECT_EQ(0, readCheckRoomAnswer(answer, session, [&session](const JsonObject& a) {
                         return parseSerialInfo(a, session);
                     }).result);
        return session;
    }

    // A member on the signalling line that the room check of `userId` names, not yet joined;
    // `body` is set to the "joinRoom" body the channel builds from that check. Null when the
    // check names no line.
    std::unique_ptr<RawMember> memberOnItsLine(const char* host, const std::string& userId,
                                               JsonObject& body) {
        const ChannelSessionInfo session = roomCheck(host, userId);
        if (session.signalLines.empty())
            return nullptr;
        body = RoomMemberClient::joinBody(userId, kChannel, session);
        return std::make_unique<RawMember>(session.signalLines[0].signal_udp_addr,
                                           session.signalLines[0].signal_udp_port_msg);
    }

    static SignalMessage joinRequest(RawMember& member, const JsonObject& body) {
        return member.request("[1, \"joinRoom\", " + jsonText(JsonValue(body)) + "]");
    }

    // A member that joined over hand-built datagrams with "joinRoom" as the channel builds it.
    std::unique_ptr<RawMember> joinedMember(const char* host, const std::string& userId) {
        JsonObject body;
        std::unique_ptr<RawMember> member = memberOnItsLine(host, userId, body);
        if (!member)
            return nullptr;
        const SignalMessage ack = joinRequest(*member, body);
        EXPECT_EQ("joinRoom-ack", ack.event);
        EXPECT_EQ(0, readAckResult(kJoinRoomEvent, RoomMemberClient::parsedArgs(ack.args)).code)
            << ack.args;
        return member;
    }

    std::ostringstream printed;
    EventPrinter printer{printed};
    std::unique_ptr<RoomServer> server;
};

} // namespace

TEST_F(RoomServerWireTest, AGetConfigRefusalReachesTheClientWithItsCode) {
    ASSERT_NO_FATAL_FAILURE(start(kRefusalHost));
    struct Case {
        std::string query;
        int result;
    };
    const std::vector<Case> cases = {
        {channelQuery("demo_1", "u1"), RoomApiAnswers::kResultInvalidChannelId},
        {channelQuery("demo", "u1:video"), RoomApiAnswers::kResultMalformed},
        {"channel_id=demo&user_id=u1&restrict=0", RoomApiAnswers::kResultMalformed},
    };
    RawMessageClient client(kRefusalHost, server->apiPort());
    uint64_t requestId = 40;
    for (const Case& c : cases) {
        const HttpApiResponse response = apiAnswer(client, getConfigRequest(++requestId, c.query));
        EXPECT_EQ(requestId, response.requestId);
        ASSERT_EQ("200", response.status) << c.query;
        JsonValue answer;
        ASSERT_TRUE(parseJsonWithRapidJson(response.body, answer)) << response.body;
        ChannelSessionInfo session;
        const RoomCheckResult read = readCheckRoomAnswer(
            answer, session,
            [&session](const JsonObject& a) { return parseSerialInfo(a, session); });
        EXPECT_EQ(c.result, read.result) << response.body;
        EXPECT_TRUE(session.signalLines.empty());
    }
}

TEST_F(RoomServerWireTest, APublishRefusalNamesNoStreamAndCarriesItsTextWhereTheClientReadsIt) {
    ASSERT_NO_FATAL_FAILURE(start(kSignalHost));
    std::unique_ptr<RawMember> member = joinedMember(kSignalHost, "u1");
    ASSERT_TRUE(member);
    const auto body = [](const std::string& connectionId) {
        return jsonText(JsonValue(RoomMemberClient::publishBody(connectionId)));
    };
    const struct {
        const char* name;
        std::string text;
        const char* refusal;
    } cases[] = {
        {"another user's connection id", "[2, \"publish\", " + body("u2:video:cam0") + ", \"\"]",
         "the extensionId does not name the publisher"},
        {"a body without its state", "[3, \"publish\", {\"audio\":true,\"data\":false,"
         "\"extensionId\":\"u1:video:cam0\",\"minVideoBW\":0,\"norecord\":false,"
         "\"superversion\":1}, \"\"]",
         "no \"state\" of its type"},
        {"a flag as a number", "[4, \"publish\", {\"audio\":1,\"data\":false,"
         "\"extensionId\":\"u1:video:cam0\",\"minVideoBW\":0,\"norecord\":false,"
         "\"state\":\"ms\",\"superversion\":1}, \"\"]",
         "no \"audio\" of its type"},
        {"no source text", "[5, \"publish\", " + body("u1:video:cam0") + "]",
         "no body object and source text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SignalMessage ack = member->request(c.text);
        ASSERT_EQ("publish-ack", ack.event);
        const JsonArray args = RoomMemberClient::parsedArgs(ack.args);
        EXPECT_EQ(6, readAckResult("publish", args).code);
        ASSERT_EQ(3u, args.size()) << ack.args;
        EXPECT_TRUE(args[1].isNull()) << ack.args;
        EXPECT_EQ(c.refusal, args[2].asString());
    }
    // The body as the client sends it is taken.
    const SignalMessage taken =
        member->request("[6, \"publish\", " + body("u1:video:cam0") + ", \"\"]");
    EXPECT_EQ(0, readAckResult("publish", RoomMemberClient::parsedArgs(taken.args)).code);
}

TEST_F(RoomServerWireTest, ATextWhoseArgumentsAreNoJsonArrayActsOnNothing) {
    ASSERT_NO_FATAL_FAILURE(start(kMalformedHost));
    std::unique_ptr<RawMember> first = joinedMember(kMalformedHost, "u1");
    std::unique_ptr<RawMember> second = joinedMember(kMalformedHost, "u2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ("participantJoined", first->notice(0).event);
    // A leave the channel would send as [-1, "leaveRoom", null], with its arguments broken.
    first->send("[-1, \"leaveRoom\", {]");
    const SignalMessage refused = first->request("[3, \"leaveRoom\", nul]");
    EXPECT_EQ("leaveRoom-ack", refused.event);
    EXPECT_EQ("[6,\"the arguments are no JSON array\"]",
              jsonText(JsonValue(RoomMemberClient::parsedArgs(refused.args))));
    // Without the arguments the channel always sends (null for none): refused. Without the
    // comma before the arguments it is no signalling text and gets no answer: the next answer
    // is the one to the text after it.
    first->send("[5, \"leaveRoom\"]");
    const SignalMessage bare = first->request("[6, \"leaveRoom\", ]");
    EXPECT_EQ(6, bare.id);
    EXPECT_EQ("[6,\"no arguments\"]",
              jsonText(JsonValue(RoomMemberClient::parsedArgs(bare.args))));
    const SignalMessage publish =
        first->request("[4, \"publish\", {\"extensionId\":\"u1:video:cam0\",}, \"\"]");
    EXPECT_EQ(6, readAckResult("publish", RoomMemberClient::parsedArgs(publish.args)).code);
    // Still in the room: the next thing the other member hears is this chat, not a leave.
    first->send("[-1, \"sendChatMessage\", {\"msg\":\"still here\",\"toID\":\"\"}]");
    const SignalMessage heard = second->notice(0);
    EXPECT_EQ("sendChatMessage", heard.event);
    EXPECT_EQ("still here",
              RoomMemberClient::parsedArgs(heard.args)[0].asObject()["msg"].asString());
}

TEST_F(RoomServerWireTest, AMalformedApiRequestIsDroppedAndTheNextOneAnswered) {
    // An ephemeral API port, so that the refusal test on the same host may run meanwhile.
    ASSERT_NO_FATAL_FAILURE(start(kRefusalHost, 0));
    const std::string good = getConfigRequest(7, channelQuery(kChannel, "u1"));
    auto withByte = [&good](size_t at, char byte) {
        std::string bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    const struct {
        const char* name;
        uint8_t type;
        std::string bytes;
    } cases[] = {
        {"a signalling text", MessagePacket::kTypeSignal, good},
        {"short of its header", MessagePacket::kTypeApi, good.substr(0, 63)},
        {"one byte short", MessagePacket::kTypeApi, good.substr(0, good.size() - 1)},
        {"one byte over", MessagePacket::kTypeApi, good + "x"},
        {"another magic", MessagePacket::kTypeApi, withByte(1, 'X')},
        {"flag 0", MessagePacket::kTypeApi, withByte(7, '\0')},
        {"a lower-case method", MessagePacket::kTypeApi, withByte(64 + 4, 'p')},
        {"bytes under an unused length", MessagePacket::kTypeApi,
         withByte(24 + 2 * 19 + 1, '\1') + "x"},
    };
    RawMessageClient client(kRefusalHost, server->apiPort());
    for (const auto& c : cases)
        client.send(c.type, c.bytes);
    // Answered in order, so the first answer after the malformed ones is the good one's.
    const HttpApiResponse response = apiAnswer(client, good);
    EXPECT_EQ(7u, response.requestId);
    EXPECT_EQ("200", response.status);
}

TEST_F(RoomServerWireTest, AJoinBodyUnlikeTheOneTheClientBuildsIsRefusedAndJoinsNothing) {
    // An ephemeral API port, so that the other tests on this host may run meanwhile.
    ASSERT_NO_FATAL_FAILURE(start(kSignalHost, 0));
    JsonObject good;
    std::unique_ptr<RawMember> member = memberOnItsLine(kSignalHost, "u1", good);
    ASSERT_TRUE(member);
    const auto withInfo = [&good](const char* key, JsonValue value) {
        JsonObject body = good;
        JsonObject info = body["sdkinfo"].asObject();
        info[key] = std::move(value);
        body["sdkinfo"] = std::move(info);
        return body;
    };
    const auto with = [&good](const char* key, JsonValue value) {
        JsonObject body = good;
        body[key] = std::move(value);
        return body;
    };
    const auto number = [](auto value) {
        JsonValue json;
        json = value;
        return json;
    };
    const struct {
        const char* name;
        JsonObject body;
        const char* refusal;
    } cases[] = {
        {"version 4", with("version", number(int32_t{4})), "\"version\" is not 3"},
        {"version 3 as a fraction", with("version", number(3.0)), "\"version\" is not 3"},
        {"vcodec 1", with("vcodec", number(int32_t{1})), "\"vcodec\" is not 2"},
        {"vcodec -2", with("vcodec", number(int32_t{-2})), "\"vcodec\" is not 2"},
        {"another channel in sdkinfo", withInfo("channelname", JsonValue("other")),
         "\"sdkinfo\".\"channelname\" is not the roomId"},
        {"an empty channel in sdkinfo", withInfo("channelname", JsonValue("")),
         "\"sdkinfo\".\"channelname\" is not the roomId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SignalMessage ack = joinRequest(*member, c.body);
        ASSERT_EQ("joinRoom-ack", ack.event);
        const AckResult read =
            readAckResult(kJoinRoomEvent, RoomMemberClient::parsedArgs(ack.args));
        EXPECT_EQ(RoomDirectory::kAckRefused, read.code) << ack.args;
        EXPECT_EQ(AckResult::kAckFailureReport, read.report);
        EXPECT_EQ(c.refusal, read.errorMessage);
    }
    // None of them joined: the next member finds the room empty, and the body as the client
    // builds it is still taken.
    std::unique_ptr<RawMember> second = joinedMember(kSignalHost, "u2");
    ASSERT_TRUE(second);
    const SignalMessage taken = joinRequest(*member, good);
    const JsonArray args = RoomMemberClient::parsedArgs(taken.args);
    ASSERT_EQ(0, readAckResult(kJoinRoomEvent, args).code) << taken.args;
    const JoinAckRoom room = readJoinAckRoom(args);
    ASSERT_EQ(1u, room.users.size());
    EXPECT_EQ("u2", room.users[0].userId);
}

TEST_F(RoomServerWireTest, AnUnsubscribeOfAStreamNotSubscribedIsAnsweredAsAnUnknownStream) {
    ASSERT_NO_FATAL_FAILURE(start(kMalformedHost, 0));
    std::unique_ptr<RawMember> publisher = joinedMember(kMalformedHost, "u1");
    std::unique_ptr<RawMember> viewer = joinedMember(kMalformedHost, "u2");
    ASSERT_TRUE(publisher && viewer);
    const SignalMessage published = publisher->request(
        "[1, \"publish\", " + RoomMemberClient::publishArgs("u1:video:cam0").substr(1));
    const JsonArray publishArgs = RoomMemberClient::parsedArgs(published.args);
    ASSERT_EQ(0, readAckResult("publish", publishArgs).code) << published.args;
    const std::string streamId = publishArgs[1].asString();
    const auto unsubscribe = [&viewer](const std::string& id) {
        return jsonText(JsonValue(RoomMemberClient::parsedArgs(
            viewer->request("[2, \"unsubscribe\", \"" + id + "\", {\"reason\":0}]").args)));
    };
    const std::string unknown = "[2,\"stream is not exist\"]";
    EXPECT_EQ(unknown, unsubscribe(streamId)) << "before its subscribe";
    EXPECT_EQ(unknown, unsubscribe("99")) << "a stream the room does not have";
    const SignalMessage subscribed = viewer->request(
        "[3, \"subscribe\", {\"streamId\":\"" + streamId + "\",\"superversion\":1}, \"\"]");
    ASSERT_EQ("[0,true]", jsonText(JsonValue(RoomMemberClient::parsedArgs(subscribed.args))));
    EXPECT_EQ("[0]", unsubscribe(streamId));
    EXPECT_EQ(unknown, unsubscribe(streamId)) << "a second time";
}

TEST_F(RoomServerWireTest, APublishedMessageWhoseAssociationIsNoTextIsRefusedAndToldToNobody) {
    ASSERT_NO_FATAL_FAILURE(start(kRefusalHost, 0));
    std::unique_ptr<RawMember> sender = joinedMember(kRefusalHost, "u1");
    std::unique_ptr<RawMember> other = joinedMember(kRefusalHost, "u2");
    ASSERT_TRUE(sender && other);
    const auto message = [](const std::string& associations) {
        return "{" + associations + "\"data\":null,\"id\":\"m1\",\"name\":\"n\",\"toID\":\"\"}";
    };
    const struct {
        const char* associations;
        const char* refusal;
    } cases[] = {
        {"\"associatedMsgID\":7,", "\"associatedMsgID\" is no text"},
        {"\"associatedUserID\":null,", "\"associatedUserID\" is no text"},
        {"\"associatedMsgID\":\"m0\",\"associatedUserID\":[\"u2\"],",
         "\"associatedUserID\" is no text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.associations);
        const SignalMessage refused =
            sender->request("[1, \"pubMsg\", " + message(c.associations) + "]");
        EXPECT_EQ("pubMsg-ack", refused.event);
        EXPECT_EQ("[6," + jsonText(JsonValue(c.refusal)) + "]",
                  jsonText(JsonValue(RoomMemberClient::parsedArgs(refused.args))));
        // As the client sends it, without an id: nothing is told either.
        sender->send("[-1, \"pubMsg\", " + message(c.associations) + "]");
    }
    // The message as the client writes it goes out; it is the first thing the other hears.
    const SignalMessage taken = sender->request(
        "[2, \"pubMsg\", " + message("\"associatedMsgID\":\"\",\"associatedUserID\":\"\",") + "]");
    EXPECT_EQ("[0]", jsonText(JsonValue(RoomMemberClient::parsedArgs(taken.args))));
    const SignalMessage heard = other->notice(0);
    EXPECT_EQ("pubMsg", heard.event);
    EXPECT_EQ("", RoomMemberClient::parsedArgs(heard.args)[0].asObject()["associatedMsgID"]
                      .asString());
}
