#include "common/RapidJsonReader.h"
#include "room/ChannelApiRequests.h"
#include "room/JoinAckReader.h"
#include "room/JoinRoomBody.h"
#include "room/RoomCheckAnswer.h"
#include "tests/support/RecordingApiObserver.h"
#include "tests/support/RecordingSignalObserver.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/JsonBuild.h"
#include "tools/roomserver/RoomServer.h"
#include "transport/UdpClientMgr.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace orvo;
using Kind = RecordingSignalObserver::Kind;

namespace {

// One address per test: ctest runs them side by side, each with port 3000.
const char kServerHost[] = "127.0.0.161";
const char kDroppedHost[] = "127.0.0.163";
const char kIntruderHost[] = "127.0.0.164";
const char kSilentHost[] = "127.0.0.165";
const char kChannel[] = "demo";

JsonArray parsedArgs(const std::string& text) {
    JsonValue value;
    EXPECT_TRUE(parseJsonWithRapidJson(text, value)) << text;
    return value.asArray();
}

// One room member as a process of the library would be: its own client manager, its API
// calls and its one signalling session, named by the channel id.
class Member {
public:
    Member(const std::string& apiHost, const std::string& userId)
        : userId_(userId), apiHost_(apiHost), mgr_(UdpClientMgr::create()) {
        EXPECT_TRUE(mgr_->init(apiHost, 3000, 15));
    }
    ~Member() {
        mgr_->fini();
        mgr_->Release();
    }

    // getconfig as the channel sends it, read as the channel reads it.
    ChannelSessionInfo getConfig() {
        GetConfigQuery query;
        query.channelId = kChannel;
        query.userId = userId_;
        query.appId = "app";
        query.token = "token-of-" + userId_;
        query.channelType = channelTypeText(0);
        HttpApiRequest request;
        EXPECT_TRUE(makeGetConfigRequest(query, apiHost_, request));
        const size_t before = api_.count();
        EXPECT_TRUE(mgr_->sendRequest(&api_, request, false));
        EXPECT_TRUE(api_.waitFor(before + 1));
        const HttpApiResponse response = api_.results().back().response;
        EXPECT_EQ("200", response.status);
        JsonValue answer;
        parseJsonWithRapidJson(response.body, answer);
        ChannelSessionInfo session;
        const RoomCheckResult result = readCheckRoomAnswer(
            answer, session, [&](const JsonObject& a) { return parseSerialInfo(a, session); });
        EXPECT_EQ(0, result.result) << response.body;
        return session;
    }

    // Connects the first signalling line and sends "joinRoom" as the channel builds it; the
    // acknowledgement's arguments.
    JsonArray join() {
        const ChannelSessionInfo session = getConfig();
        if (session.signalLines.empty())
            return JsonArray();
        const SignalLineInfo& line = session.signalLines[0];
        EXPECT_TRUE(mgr_->connectSession(&signal_, kChannel, line.signal_udp_addr,
                                         static_cast<uint16_t>(line.signal_udp_port_msg)));
        EXPECT_TRUE(signal_.waitFor(Kind::Connected, 1));
        JoinRoomInputs inputs;
        inputs.userId = userId_;
        inputs.channelId = kChannel;
        inputs.joinInfo = "{}";
        inputs.serialId = session.serialId;
        inputs.joinSignalSign = session.joinSignalSign;
        inputs.location = session.location;
        inputs.sdkName = "C++ SDK";
        inputs.sdkVersion = "cpp 3.6.0";
        inputs.osVersion = "Linux";
        inputs.deviceModel = "pc";
        inputs.cpuArchitecture = "x86_64";
        return request(kJoinRoomEvent, "[" + jsonText(JsonValue(joinRoomBody(inputs))) + "]");
    }

    // A message sent with needAck; the arguments of its acknowledgement.
    JsonArray request(const std::string& event, const std::string& args) {
        const size_t before = signal_.count(Kind::Ack);
        send(event, args, true);
        EXPECT_TRUE(signal_.waitFor(Kind::Ack, before + 1)) << event;
        for (const auto& e : signal_.events())
            if (e.kind == Kind::Ack && e.sent.event == event)
                last_ = e.message;
        EXPECT_EQ(event + "-ack", last_.event);
        return parsedArgs(last_.args);
    }

    void send(const std::string& event, const std::string& args, bool needAck) {
        SignalMessage message;
        message.event = event;
        message.args = args;
        EXPECT_TRUE(mgr_->sendMessage(kChannel, message, needAck)) << event;
    }

    void closeSession() { mgr_->closeSession(kChannel); }
    // Stops at once, sending nothing more, as a killed process would.
    void vanish() { mgr_->fini(); }

    // The notification number `index` (from 0) this member received; waits for it.
    SignalMessage notification(size_t index) {
        EXPECT_TRUE(signal_.waitFor(Kind::Notify, index + 1)) << "notification " << index;
        std::vector<SignalMessage> received;
        for (const auto& e : signal_.events())
            if (e.kind == Kind::Notify)
                received.push_back(e.message);
        return index < received.size() ? received[index] : SignalMessage();
    }
    size_t notificationCount() const { return signal_.count(Kind::Notify); }

private:
    const std::string userId_;
    const std::string apiHost_;
    RecordingApiObserver api_;
    RecordingSignalObserver signal_;
    SignalMessage last_;
    UdpClientMgr* const mgr_;
};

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
    void expectDroppedWhen(const char* host, int idleSeconds, void (Member::*end)(),
                           const std::string& line) {
        ASSERT_NO_FATAL_FAILURE(start(host, idleSeconds));
        Member first(host, "u1");
        Member second(host, "u2");
        ASSERT_EQ(0, readAckResult(kJoinRoomEvent, first.join()).code);
        ASSERT_EQ(0, readAckResult(kJoinRoomEvent, second.join()).code);
        (first.*end)();
        const SignalMessage left = second.notification(0);
        EXPECT_EQ("participantLeft", left.event);
        EXPECT_EQ("[\"u1\",\"demo\",1]", jsonText(JsonValue(parsedArgs(left.args))));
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
    Member first(kServerHost, "u1");
    const ChannelSessionInfo session = first.getConfig();
    ASSERT_EQ(1u, session.signalLines.size());
    EXPECT_EQ(kServerHost, session.signalLines[0].signal_udp_addr);
    EXPECT_EQ(server->signalPort(), session.signalLines[0].signal_udp_port_msg);
    EXPECT_EQ(600, session.tokenSecondsLeft);

    JsonArray ack = first.join();
    ASSERT_EQ(0, readAckResult(kJoinRoomEvent, ack).code);
    EXPECT_TRUE(readJoinAckRoom(ack).users.empty());

    Member second(kServerHost, "u2");
    ack = second.join();
    ASSERT_EQ(0, readAckResult(kJoinRoomEvent, ack).code);
    const JoinAckRoom room = readJoinAckRoom(ack);
    ASSERT_EQ(1u, room.users.size());
    EXPECT_EQ("u1", room.users[0].userId);
    EXPECT_EQ("{}", room.users[0].propertiesText);
    const SignalMessage joined = first.notification(0);
    EXPECT_EQ("participantJoined", joined.event);
    EXPECT_EQ("u2", parsedArgs(joined.args)[0].asObject()["id"].asString());
    EXPECT_EQ(-1, joined.id);

    ack = first.request("publish",
                        "[{\"extensionId\":\"u1:video:cam0\",\"audio\":true,\"video\":true}, \"\"]");
    ASSERT_EQ(2u, ack.size());
    EXPECT_EQ(0, ack[0].asInt());
    const std::string streamId = ack[1].asString();
    const SignalMessage added = second.notification(0);
    EXPECT_EQ("onAddStream", added.event);
    JsonObject record = parsedArgs(added.args)[0].asObject();
    EXPECT_EQ(streamId, record["id"].asString());
    EXPECT_EQ("u1:video:cam0", record["extensionId"].asString());

    ack = second.request("subscribe",
                         "[{\"streamId\":\"" + streamId + "\",\"superversion\":1}, \"\"]");
    EXPECT_EQ("[0,true]", jsonText(JsonValue(ack)));
    ack = first.request("unpublish", "[\"" + streamId + "\", {\"reason\":0}]");
    EXPECT_EQ(0, readAckResult("unpublish", ack).code);
    EXPECT_EQ("[{\"id\":\"" + streamId + "\"}]",
              jsonText(JsonValue(parsedArgs(second.notification(1).args))));

    // "leaveRoom" goes without an id, as the channel sends it, and gets no answer.
    first.send("leaveRoom", "[null]", false);
    const SignalMessage left = second.notification(2);
    EXPECT_EQ("participantLeft", left.event);
    EXPECT_EQ("[\"u1\",\"demo\",0]", jsonText(JsonValue(parsedArgs(left.args))));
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
    expectDroppedWhen(kDroppedHost, 15, &Member::closeSession,
                      "u1 in demo dropped (its session ended)");
}

TEST_F(RoomServerLoopbackTest, AMemberThatFallsSilentIsDropped) {
    expectDroppedWhen(kSilentHost, 1, &Member::vanish, "u1 in demo dropped (silent for 1000 ms)");
}

TEST_F(RoomServerLoopbackTest, AJoinInAnotherUsersNameIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start(kIntruderHost));
    Member intruder(kIntruderHost, "u2");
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
