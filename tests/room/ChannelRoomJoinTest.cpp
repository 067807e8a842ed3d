#include "common/RapidJsonReader.h"
#include "include/OrvoBase.h"
#include "room/ChannelErrors.h"
#include "tests/room/ChannelFixture.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

// Two users listed (and one entry without an id), a stored message list, a server time past
// 32 bits.
constexpr char kJoinAck[] =
    R"([0, {"currServerTs":4294967301,"userlist":[{"id":"u2","properties":{"a":1}},)"
    R"({"fromChannelName":"other","id":"u3"},{"properties":{}}],)"
    R"("roominfo":{"actionID":"act-1","streams":[]},)"
    R"("msglist":[{"id":"m2","seq":2},{"id":"m1","seq":1}]}])";

// What the application sees of a join whose acknowledgement is [0, {}] on a default channel.
const std::vector<std::string> kPlainJoin = {
    "onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
    "onJoinChannelSuccess room1 u1", "onServerTimestamp 0",
    "onJoinSignalInfo |s1",         "onMsgListEnd"};

// An application that leaves its channel once, from inside the first callback named `trigger`.
class LeavingHandler : public RoomEventRecorder {
public:
    explicit LeavingHandler(std::string trigger) : trigger_(std::move(trigger)) {}
    void onChannelConnectionState(int state, int reason) override {
        RoomEventRecorder::onChannelConnectionState(state, reason);
        leaveOnTrigger();
    }
    void onJoinChannelSuccess(const char* channelId, const char* uid, int elapsedMs) override {
        RoomEventRecorder::onJoinChannelSuccess(channelId, uid, elapsedMs);
        leaveOnTrigger();
    }
    OrvoChannelImpl* channel = nullptr;

private:
    void leaveOnTrigger() {
        if (texts().back() == trigger_ && !left_.exchange(true))
            channel->leaveChannel();
    }
    const std::string trigger_;
    std::atomic<bool> left_{false};
};

class ChannelRoomJoinTest : public ChannelFixture {
protected:
    // The engine's client information and the given profile, applied as the engine would.
    void useContext(int32_t profile) {
        ChannelContext again = context(true);
        again.clientInfo = {"C++ SDK", "cpp 3.6.0", "Linux 6.1", "maker", "pc", "cpu", "x86_64", 4};
        again.channelProfile = profile;
        channel->initChannel(again);
        drain();
    }

    // The channel reports to `other` instead of the fixture's handler.
    void useHandler(RoomEventRecorder& other) {
        engineHandler.set(&other);
        channel->initChannel(context(true));
    }

    // Both servers answer "joinRoom" with [0, {}].
    void ackJoins() {
        for (SignalTestServer* line : {lineA.get(), lineB.get()}) {
            line->withholdAcks("joinRoom", false);
            line->setAckArgs("joinRoom", "[0, {}]");
        }
    }

    // Joins on lineA (then lineB) and waits until the acknowledgement was replayed.
    void joinAcked(const std::string& extra = "") {
        ackJoins();
        api->script(kGetConfigPath,
                    {okAnswer(getConfigBody({lineJson(loopback_, lineA->port()),
                                             lineJson(loopback_, lineB->port())},
                                            extra))});
        join();
        ASSERT_TRUE(handler.waitFor("onMsgListEnd"));
    }

    std::vector<std::string> textsFrom(size_t first) const {
        std::vector<std::string> all = handler.texts();
        all.erase(all.begin(), all.begin() + static_cast<long>(std::min(first, all.size())));
        return all;
    }

    std::vector<std::string> eventsOf(const SignalTestServer& server) const {
        std::vector<std::string> events;
        for (const SignalTestServer::Received& received : server.received())
            events.push_back(received.message.event);
        return events;
    }

    std::string channelToken() {
        std::string token;
        onEngine([&] { token = channel->tokenRef(); });
        return token;
    }

    void expectAllOnTheEngineThread() {
        const std::thread::id engineId =
            engineThread.Invoke([] { return std::this_thread::get_id(); });
        for (const RoomEventRecorder::Event& event : handler.events())
            EXPECT_EQ(event.thread, engineId) << event.text;
    }
};

// The arguments as the project's writer gives them: keys in order, no blanks.
std::string canonical(const std::string& args) {
    JsonValue value;
    EXPECT_TRUE(parseJsonWithRapidJson(args, value)) << args;
    return jsonText(value);
}

} // namespace

TEST_F(ChannelRoomJoinTest, JoinRoomCarriesEveryKeyAndTheAckGivesTheJoinCallbacksInOrder) {
    start("127.0.0.141");
    useContext(kChannelProfileCommunication);
    api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson(loopback_, lineA->port())},
                                                        R"(,"doc_addr":{"url":"d"})"))});
    join();
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));
    ASSERT_TRUE(lineA->waitReceived(1, 5s));
    const SignalTestServer::Received joinRoom = lineA->received()[0];
    EXPECT_EQ(joinRoom.message.event, "joinRoom");
    EXPECT_GT(joinRoom.message.id, 0);  // sent for an answer
    EXPECT_EQ(canonical(joinRoom.message.args),
              R"([{"channelmode":"rtc","clientrole":"host","properties":{},"roomId":"s1",)"
              R"("sdkinfo":{"area":"::x","channelname":"room1","cpuarchitecture":"x86_64",)"
              R"("devicemodel":"pc","ip":"","name":"C++ SDK","osversion":"Linux 6.1",)"
              R"("perators":"","version":"cpp 3.6.0"},"signKey":"sign-secret","userId":"u1",)"
              R"("vcodec":2,"version":3}])");

    time.advance(250);
    lineA->notify(joinRoom.client, "joinRoom-ack", kJoinAck, joinRoom.message.id);
    ASSERT_TRUE(handler.waitFor("onMsgListEnd"));
    EXPECT_THAT(handler.texts(),
                ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
                            "onJoinChannelSuccess room1 u1", "onServerTimestamp 5",
                            R"(onJoinSignalInfo {"url":"d"}|s1)",
                            R"(onUserOnline u2|{"a":1}|1|(null))", "onUserOnline u3||1|other",
                            "onMsgListEnd"));
    EXPECT_EQ(handler.lastJoinElapsedMs(), 250);
    expectAllOnTheEngineThread();
    drain();
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_EQ(channel->remoteUserCount(), 2u);
    EXPECT_TRUE(time.isRunning(TimerTag::kRetry));

    channel->leaveChannel();
    ASSERT_TRUE(handler.waitFor("onLeaveChannel"));
    ASSERT_TRUE(lineA->waitReceived(2, 5s));
    EXPECT_THAT(lineA->received()[1].text, EndsWith(R"("leaveRoom", null])"));
    drain();
    EXPECT_EQ(handler.texts().back(), "onLeaveChannel");
    EXPECT_EQ(handler.count("onChannelConnectionState 1 5"), 0u);  // a quitting leave
    EXPECT_EQ(channel->joinStep(), 0);
    EXPECT_EQ(channel->remoteUserCount(), 0u);
    EXPECT_FALSE(time.isRunning(TimerTag::kRetry));
    // A second leave only logs.
    channel->leaveChannel();
    drain();
    EXPECT_EQ(time.delayedPosts(), 1);
    EXPECT_EQ(handler.count("onLeaveChannel"), 1u);

    // A notice that still got through after the leave does not reach the next join.
    SignalMessage late;
    late.event = "participantJoined";
    late.args = R"([{"id":"u9"}])";
    channel->OnRecvNotify(kRoom, late);
    drain();
    EXPECT_EQ(channel->remoteUserCount(), 1u);
    join();
    drain();
    EXPECT_EQ(channel->remoteUserCount(), 0u);
}

TEST_F(ChannelRoomJoinTest, RefusedJoinRoomReportsTheErrorAndLeavesSilently) {
    start("127.0.0.147");
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"([5, "x"])", "onError 1 channel type is not match"},
        {"[7]", "onError 1 "},
        {R"([6, "refused"])", "onError 1 refused"},
    };
    api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson(loopback_, lineA->port())}))});
    lineA->withholdAcks("joinRoom", false);
    size_t sent = 0;
    for (const auto& [ack, error] : cases) {
        lineA->setAckArgs("joinRoom", ack);
        join();
        ASSERT_TRUE(handler.waitFor(error)) << ack;
        sent += 2;  // "joinRoom", then the leave's "leaveRoom"
        ASSERT_TRUE(lineA->waitReceived(sent, 5s)) << ack;
        EXPECT_EQ(lineA->received()[sent - 1].message.event, "leaveRoom") << ack;
        drain();
        EXPECT_EQ(channel->joinStep(), 0) << ack;
        EXPECT_EQ(handler.texts().back(), error) << ack;  // no leave callback
    }
    EXPECT_EQ(handler.count("onJoinChannelSuccess room1 u1"), 0u);
    EXPECT_EQ(handler.count("onLeaveChannel"), 0u);

    // An answer that is no JSON is neither a refusal nor a join: the line has failed, and the
    // next one is joined.
    lineA->setAckArgs("joinRoom", R"([6, "no "quotes" escaped"])");
    lineB->withholdAcks("joinRoom", false);
    lineB->setAckArgs("joinRoom", "[0, {}]");
    api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson(loopback_, lineA->port()),
                                                         lineJson(loopback_, lineB->port())}))});
    const size_t before = handler.events().size();
    LogLineRecorder log;
    join();
    ASSERT_TRUE(log.waitForLine("dropped an unreadable answer to joinRoom"));
    ASSERT_TRUE(handler.waitFor("onMsgListEnd"));
    drain();
    EXPECT_EQ(channel->joinStep(), 2);
    std::vector<std::string> expected = {"onChannelConnectionState 2 0",
                                         "onChannelConnectionState 3 1",
                                         "onChannelConnectionState 1 2"};
    expected.insert(expected.end(), kPlainJoin.begin(), kPlainJoin.end());
    EXPECT_EQ(textsFrom(before), expected);
}

TEST_F(ChannelRoomJoinTest, ALeaveThatNotifiesWithoutQuittingReportsTheDisconnectionFirst) {
    start("127.0.0.148");
    joinAcked();
    // As destroy(false) makes it.
    channel->destroy(false);
    ASSERT_TRUE(handler.waitFor("onLeaveChannel"));
    EXPECT_THAT(textsFrom(kPlainJoin.size()),
                ElementsAre("onChannelConnectionState 1 5", "onLeaveChannel"));
    drain();
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateDisconnected);
}

TEST_F(ChannelRoomJoinTest, RejoinAfterTheServerDropsTheSessionReportsReconnectingThenConnected) {
    start("127.0.0.142");
    joinAcked();
    EXPECT_EQ(handler.texts(), kPlainJoin);
    lineA->setSilent(true);
    ASSERT_TRUE(advanceTransportUntil("onRejoinChannelSuccess room1 u1"));
    ASSERT_TRUE(handler.waitFor("onMsgListEnd", 2));
    EXPECT_THAT(textsFrom(kPlainJoin.size()),
                ElementsAre("onChannelConnectionState 1 2", "onChannelConnectionState 4 0",
                            "onChannelConnectionState 3 1", "onRejoinChannelSuccess room1 u1",
                            "onMsgListEnd"));
    EXPECT_EQ(handler.count("onJoinChannelSuccess room1 u1"), 1u);
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateConnected);
    EXPECT_THAT(eventsOf(*lineB), ElementsAre("joinRoom"));
    expectAllOnTheEngineThread();
    drain();
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_TRUE(time.isRunning(TimerTag::kRetry));
}

TEST_F(ChannelRoomJoinTest, ForceReconnectAsksGetconfigAgainAndRejoinsWithoutLeaving) {
    start("127.0.0.143");
    joinAcked();
    lineA->notify(lineA->received()[0].client, "forceReconnect", "[null]");
    ASSERT_TRUE(handler.waitFor("onMsgListEnd", 2));
    EXPECT_THAT(textsFrom(kPlainJoin.size()),
                ElementsAre("onChannelConnectionState 4 0", "onChannelConnectionState 3 1",
                            "onRejoinChannelSuccess room1 u1", "onMsgListEnd"));
    ASSERT_EQ(api->received().size(), 2u);
    EXPECT_EQ(api->received()[1].request.path, kGetConfigPath);
    EXPECT_THAT(eventsOf(*lineA), ElementsAre("joinRoom", "leaveRoom", "joinRoom"));
    EXPECT_EQ(handler.count("onLeaveChannel"), 0u);
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateConnected);
}

TEST_F(ChannelRoomJoinTest, RenewedTokenIsSentThenUsedByTheCountdownAndTheNextGetconfig) {
    start("127.0.0.144");
    ApiTestHost::Answer refused;
    refused.status = "404";
    refused.reason = "Not Found";
    api->script(kRenewTokenPath, {refused, okAnswer(R"({"result":0,"expirets":31})")});
    joinAcked(R"(,"expire_ts":3)");
    drain();
    ASSERT_TRUE(time.isRunning(TimerTag::kToken));

    EXPECT_EQ(channel->renewToken(nullptr), -1);
    ASSERT_TRUE(handler.waitFor("onError 2 "));
    EXPECT_EQ(channel->renewToken("tok2"), 0);
    ASSERT_TRUE(handler.waitFor("onError 1 http request failed"));
    ASSERT_EQ(api->received().size(), 2u);
    EXPECT_EQ(api->received()[1].request.path, kRenewTokenPath);
    EXPECT_EQ(api->received()[1].request.query,
              "channel=room1&authkey=app1&userid=u1&token=tok2");
    EXPECT_EQ(channelToken(), "tok");  // refused: the old token stays

    // The failed renewal is no longer pending: the expiry is reported with reason 9.
    for (int i = 0; i < 3; ++i)
        time.tick(TimerTag::kToken);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 9"));
    EXPECT_EQ(handler.count("onRequestToken"), 1u);

    // A second renewal goes out and is accepted: the countdown restarts from "expirets".
    EXPECT_EQ(channel->renewToken("tok3"), 0);
    ASSERT_TRUE(api->waitReceived(3, 5s));
    EXPECT_EQ(api->received()[2].request.query,
              "channel=room1&authkey=app1&userid=u1&token=tok3");
    ASSERT_TRUE(waitUntil([&] { return channelToken() == "tok3"; }));
    time.tick(TimerTag::kToken);  // 30 left
    ASSERT_TRUE(handler.waitFor("onTokenPrivilegeWillExpire tok3"));

    // A later reconnection asks for the room with the new token.
    lineA->notify(lineA->received()[0].client, "forceReconnect", "[null]");
    ASSERT_TRUE(api->waitReceived(4, 5s));
    EXPECT_EQ(api->received()[3].request.query,
              "channel_id=room1&user_id=u1&app_id=app1&token=tok3&restrict=0&channel_type=1"
              "&bundle_id=com.example.test");
}

TEST_F(ChannelRoomJoinTest, ARenewalTheTransportCannotSendIsReportedAndHoldsNothingBack) {
    start("127.0.0.27");
    joinAcked(R"(,"expire_ts":1)");
    // More than a request's text may hold: the transport refuses it and nothing goes out.
    const std::string tooLong(70000, 't');
    EXPECT_EQ(channel->renewToken(tooLong.c_str()), 0);
    ASSERT_TRUE(handler.waitFor(std::string("onError 2 ") + kRenewTokenRefusedMessage));
    EXPECT_EQ(api->received().size(), 1u);
    // No renewal is pending, so the expiry is reported with reason 9.
    time.tick(TimerTag::kToken);  // 0 left
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 9"));
    EXPECT_EQ(channelToken(), "tok");
}

// A renewal that would reshape its query is refused with the message naming what was unsafe,
// as the join's refusal names it, and nothing goes out.
TEST_F(ChannelRoomJoinTest, AnUnsafeRenewalNamesWhatItRefused) {
    start("127.0.0.28");
    const struct {
        const char* appId;
        const char* token;
        const char* message;
    } rows[] = {
        {"app1", "t&k", kUnsafeQueryValueMessage},
        {"x&token=forged", "tok2", kUnsafeAppOrBundleIdMessage},
        {"x&token=forged", "t k", kUnsafeQueryValueMessage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.appId) + " " + row.token);
        // As an engine initialized with this app id hands it to its channels.
        ChannelContext changed = context(true);
        changed.appId = row.appId;
        channel->initChannel(changed);
        drain();
        const size_t before = handler.texts().size();
        EXPECT_EQ(channel->renewToken(row.token), 0);
        drain();
        EXPECT_THAT(textsFrom(before), ElementsAre(std::string("onError 2 ") + row.message));
    }
    EXPECT_TRUE(api->received().empty());
}

TEST_F(ChannelRoomJoinTest, AnOutstandingRenewalHoldsBackOnlyTheExpiryStateReport) {
    start("127.0.0.149");
    ApiTestHost::Answer lost;
    lost.silent = true;
    api->script(kRenewTokenPath, {lost});
    joinAcked(R"(,"expire_ts":1)");
    EXPECT_EQ(channel->renewToken(""), 0);
    ASSERT_TRUE(api->waitReceived(2, 5s));
    EXPECT_EQ(api->received()[1].request.query, "channel=room1&authkey=app1&userid=u1&token=");
    time.tick(TimerTag::kToken);  // 0 left
    ASSERT_TRUE(handler.waitFor("onRequestToken"));
    drain();
    EXPECT_EQ(handler.texts().back(), "onRequestToken");
}

TEST_F(ChannelRoomJoinTest, EachAcceptedRenewalStoresTheTokenThatItSent) {
    start("127.0.0.146");
    ApiTestHost::Answer late = okAnswer(R"({"result":0,"expirets":600})");
    late.delayMs = 200;
    api->script(kRenewTokenPath, {late, okAnswer(R"({"result":4001})")});
    joinConnected();
    // Both are outstanding at once; the first is accepted, the second refused.
    EXPECT_EQ(channel->renewToken("tok-a"), 0);
    ASSERT_TRUE(api->waitReceived(2, 5s));
    EXPECT_EQ(channel->renewToken("tok-b"), 0);
    ASSERT_TRUE(handler.waitFor("onError 101 Join channel failed, invalid company."));
    ASSERT_TRUE(waitUntil([&] { return channelToken() == "tok-a"; }));
    drain();
    EXPECT_TRUE(time.isRunning(TimerTag::kToken));
}

TEST_F(ChannelRoomJoinTest, LeavingFromTheJoinCallbackEndsTheRoomThere) {
    LeavingHandler leaving("onJoinChannelSuccess room1 u1");
    start("127.0.0.190");
    leaving.channel = channel;
    useHandler(leaving);
    api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson(loopback_, lineA->port())}))});
    join();
    ASSERT_TRUE(leaving.waitFor("onChannelConnectionState 3 1"));
    ASSERT_TRUE(lineA->waitReceived(1, 5s));
    const SignalTestServer::Received joinRoom = lineA->received()[0];
    lineA->notify(joinRoom.client, "joinRoom-ack", kJoinAck, joinRoom.message.id);
    ASSERT_TRUE(leaving.waitFor("onLeaveChannel"));
    drain();
    // Nothing of the answer reaches the application after the leave, and nothing stays behind.
    EXPECT_EQ(leaving.texts().back(), "onLeaveChannel");
    EXPECT_EQ(channel->joinStep(), 0);
    EXPECT_EQ(channel->remoteUserCount(), 0u);
    EXPECT_FALSE(time.isRunning(TimerTag::kRetry));
    useHandler(handler);  // the fixture's handler again, before this one goes
    drain();
}

TEST_F(ChannelRoomJoinTest, LeavingFromTheConnectingCallbackOpensNoSession) {
    LeavingHandler leaving("onChannelConnectionState 2 0");
    start("127.0.0.191");
    leaving.channel = channel;
    useHandler(leaving);
    const ApiTestHost::Answer lineAnswer =
        okAnswer(getConfigBody({lineJson(loopback_, lineA->port())}));
    api->script(kGetConfigPath, {lineAnswer, lineAnswer});
    JoinChannelOptions options;
    channel->joinChannel("tok", R"({"n":1})", "u1", &options);
    ASSERT_TRUE(leaving.waitFor("onChannelConnectionState 2 0"));
    drain();
    // The next join connects a session of its own and is the first to say "joinRoom".
    channel->joinChannel("tok", R"({"n":2})", "u1", &options);
    ASSERT_TRUE(leaving.waitFor("onChannelConnectionState 3 1"));
    ASSERT_TRUE(lineA->waitReceived(1, 5s));
    EXPECT_THAT(lineA->received()[0].message.args, HasSubstr(R"("properties":{"n":2})"));
    useHandler(handler);  // the fixture's handler again, before this one goes
    drain();
}

// The public leave reports no state, yet afterwards the channel is out of the room, whether it
// left while connecting or once joined.
TEST_F(ChannelRoomJoinTest, AQuittingLeaveLeavesTheChannelDisconnectedWithoutAReport) {
    LeavingHandler leaving("onChannelConnectionState 2 0");
    start("127.0.0.66");
    leaving.channel = channel;
    useHandler(leaving);
    ackJoins();
    const ApiTestHost::Answer lineAnswer =
        okAnswer(getConfigBody({lineJson(loopback_, lineA->port())}));
    api->script(kGetConfigPath, {lineAnswer, lineAnswer});
    JoinChannelOptions options;
    channel->joinChannel("tok", nullptr, "u1", &options);
    ASSERT_TRUE(leaving.waitFor("onChannelConnectionState 2 0"));
    drain();
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateDisconnected);

    channel->joinChannel("tok", nullptr, "u1", &options);
    ASSERT_TRUE(leaving.waitFor("onMsgListEnd"));
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateConnected);
    channel->leaveChannel();
    ASSERT_TRUE(leaving.waitFor("onLeaveChannel"));
    drain();
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateDisconnected);
    EXPECT_EQ(leaving.count("onChannelConnectionState 1 5"), 0u);
    useHandler(handler);  // the fixture's handler again, before this one goes
    drain();
}

TEST_F(ChannelRoomJoinTest, AnUnreadableRenewalAnswerKeepsTheOldToken) {
    LogLineRecorder log;
    start("127.0.0.189");
    api->script(kRenewTokenPath, {okAnswer(R"({"result":0,"expirets":600)")});
    joinAcked(R"(,"expire_ts":31)");
    EXPECT_EQ(channel->renewToken("tok2"), 0);
    ASSERT_TRUE(waitUntil([&] {
        return !log.linesWith("unreadable renewToken answer").empty() || channelToken() != "tok";
    }));
    EXPECT_EQ(channelToken(), "tok");
    // The countdown of the old token goes on.
    time.tick(TimerTag::kToken);  // 30 left
    ASSERT_TRUE(handler.waitFor("onTokenPrivilegeWillExpire tok"));
}

TEST_F(ChannelRoomJoinTest, AJoinedChannelHandedTheContextAgainKeepsItsProfileWithoutAReport) {
    start("127.0.0.16");
    useContext(kChannelProfileLiveBroadcasting);
    joinAcked();
    const size_t joined = handler.texts().size();
    // As createChannel of the joined id does: the call succeeds, so no error is reported.
    useContext(kChannelProfileCommunication);
    // Still live: a role change goes through, and its report is the only new callback.
    EXPECT_EQ(channel->setClientRole(kClientRoleAudience), 0);
    ASSERT_TRUE(handler.waitFor("onClientRoleChanged 1 2"));
    drain();
    EXPECT_THAT(textsFrom(joined), ElementsAre("onClientRoleChanged 1 2"));
}

TEST_F(ChannelRoomJoinTest, ClientRoleChangesOnlyInALiveChannelWithItsBodyOnTheEngineThread) {
    start("127.0.0.145");
    EXPECT_EQ(channel->setClientRole(kClientRoleAudience), -1);  // the rtc profile
    drain();
    EXPECT_TRUE(handler.events().empty());

    useContext(kChannelProfileLiveBroadcasting);
    // Not joined: stored and reported, nothing to send.
    EXPECT_EQ(channel->setClientRole(kClientRoleAudience), 0);
    ASSERT_TRUE(handler.waitFor("onClientRoleChanged 1 2"));
    joinAcked();
    const std::string body = lineA->received()[0].message.args;
    EXPECT_THAT(body, HasSubstr(R"("channelmode":"live")"));
    EXPECT_THAT(body, HasSubstr(R"("clientrole":"audience")"));
    // The join applies the role that the engine handed over (host) and tells the room.
    ASSERT_TRUE(lineA->waitReceived(2, 5s));
    EXPECT_THAT(lineA->received()[1].text, EndsWith(R"("setClientRole", "host"])"));

    EXPECT_EQ(channel->setClientRole(3), 0);
    EXPECT_EQ(channel->setClientRole(3), 0);  // the current role: nothing
    ASSERT_TRUE(lineA->waitReceived(3, 5s));
    EXPECT_THAT(lineA->received()[2].text, EndsWith(R"("setClientRole", "audience"])"));
    drain();
    EXPECT_THAT(handler.texts(),
                ElementsAre("onClientRoleChanged 1 2", "onChannelConnectionState 2 0",
                            "onChannelConnectionState 3 1", "onJoinChannelSuccess room1 u1",
                            "onServerTimestamp 0", "onClientRoleChanged 2 1",
                            "onJoinSignalInfo |s1", "onMsgListEnd", "onClientRoleChanged 1 3"));
    expectAllOnTheEngineThread();
}
