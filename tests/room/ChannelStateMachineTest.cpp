#include "platform/thread/Event.h"
#include "room/ChannelErrors.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "tests/room/FakeTransportChannel.h"
#include "tests/support/LogLineRecorder.h"

#include <gmock/gmock.h>

#include <functional>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;

namespace {

class ChannelStateMachineTest : public FakeTransportChannel {};

} // namespace

// Every wait of the scenario is on the manual clock: each leave's tail waits for the clock to be
// advanced, however long the machine takes, and comes at once when it is.
TEST_F(ChannelStateMachineTest, JoinLineLossReconnectionRejoinAndLeaveOnAFake) {
    // The join: getconfig, the first line, "joinRoom" and its acknowledgement.
    joinToAck();
    ASSERT_EQ(transport.apiCalls().size(), 1u);
    EXPECT_EQ(transport.apiCalls()[0].request.path, "/ClientAPI/v3/getconfig");
    EXPECT_TRUE(transport.apiCalls()[0].retryOnFailure);
    ASSERT_EQ(transport.sessions().size(), 1u);
    EXPECT_EQ(transport.sessions()[0].host, "10.1.0.1");
    EXPECT_EQ(transport.sessions()[0].port, 7101);
    EXPECT_THAT(transport.sentEvents(), ElementsAre("joinRoom"));
    transport.ack("joinRoom", "[0, {}]");
    drain();
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_THAT(handler.texts(),
                ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
                            "onJoinChannelSuccess room1 u1", "onServerTimestamp 0",
                            "onJoinSignalInfo |s1", "onMsgListEnd"));

    // The line is lost: the room is left on the wire, and the tail of that leave (closing the
    // session) connects the next line.
    transport.lose();
    drain();
    EXPECT_THAT(transport.sentEvents(), ElementsAre("joinRoom", "leaveRoom"));
    EXPECT_THAT(transport.closed(), ElementsAre("room1"));
    EXPECT_EQ(transport.sessions().size(), 1u);
    time.advance(OrvoChannelImpl::kLeavePauseMs - 1);
    drain();
    EXPECT_THAT(transport.closed(), ElementsAre("room1"));
    EXPECT_EQ(transport.sessions().size(), 1u);
    time.advance(1);
    drain();
    EXPECT_THAT(transport.sentEvents(), ElementsAre("joinRoom", "leaveRoom"));
    ASSERT_EQ(transport.sessions().size(), 2u);
    EXPECT_EQ(transport.sessions()[1].host, "10.1.0.2");
    EXPECT_EQ(transport.sessions()[1].port, 7102);
    EXPECT_THAT(transport.closed(), ElementsAre("room1", "room1"));
    EXPECT_EQ(channel->joinStep(), 0);

    // The rejoin on the second line.
    transport.connected();
    drain();
    EXPECT_THAT(transport.sentEvents(), ElementsAre("joinRoom", "leaveRoom", "joinRoom"));
    transport.ack("joinRoom", "[0, {}]");
    drain();
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_EQ(handler.count("onRejoinChannelSuccess room1 u1"), 1u);
    EXPECT_EQ(handler.count("onChannelConnectionState 4 0"), 1u);

    // The leave: "leaveRoom" at once, the session closed and the callbacks 1000 ms later.
    channel->leaveChannel();
    drain();
    EXPECT_THAT(transport.sentEvents(),
                ElementsAre("joinRoom", "leaveRoom", "joinRoom", "leaveRoom"));
    time.advance(OrvoChannelImpl::kLeavePauseMs - 1);
    drain();
    EXPECT_EQ(transport.closed().size(), 2u);
    EXPECT_EQ(handler.count("onLeaveChannel"), 0u);
    time.advance(1);
    drain();
    EXPECT_EQ(transport.closed().size(), 3u);
    EXPECT_EQ(handler.count("onLeaveChannel"), 1u);
    EXPECT_EQ(channel->joinStep(), 0);
}

TEST_F(ChannelStateMachineTest, AJoinAnswerThatIsNotJsonAbandonsTheLine) {
    const struct {
        const char* name;
        int64_t outageMs;  // how long the outage has lasted when the unreadable answer comes
        bool reconnects;
    } cases[] = {
        {"within the window", 0, true},
        {"past the window", OrvoChannelImpl::kReconnectWindowMs + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t joined = handler.count("onJoinChannelSuccess room1 u1");
        const size_t lost = handler.count("onConnectionLost");
        joinToAck();
        const size_t sessions = transport.sessions().size();
        if (c.outageMs > 0) {
            // An earlier loss began the outage; the second line is being joined now.
            loseLine();
            transport.connected();
            drain();
            time.advance(c.outageMs);
        }
        transport.ack("joinRoom", "[0, {not json");
        drain();
        EXPECT_EQ(transport.sentEvents().back(), "leaveRoom");
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        if (c.reconnects) {
            ASSERT_EQ(transport.sessions().size(), sessions + 1);
            EXPECT_EQ(transport.sessions().back().host, "10.1.0.2");
            transport.connected();
            drain();
            transport.ack("joinRoom", "[0, {}]");
            drain();
            EXPECT_EQ(channel->joinStep(), 2);
            EXPECT_EQ(handler.count("onJoinChannelSuccess room1 u1"), joined + 1);
        } else {
            EXPECT_EQ(transport.sessions().size(), sessions + 1);  // only the earlier loss's
            EXPECT_EQ(channel->joinStep(), 0);
            EXPECT_EQ(handler.count("onConnectionLost"), lost + 1);
            EXPECT_EQ(handler.count("onChannelConnectionState 5 4"), 1u);
        }
        channel->leaveChannel();
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
    }
}

TEST_F(ChannelStateMachineTest, AJoinWhoseGetConfigCannotGoOutEndsWithTheInvalidArgumentError) {
    transport.refuseRequests(true);
    JoinChannelOptions options;
    channel->joinChannel("tok", nullptr, "u1", &options);
    drain();
    EXPECT_EQ(handler.texts().back(), std::string("onError 2 ") + kGetConfigRefusedMessage);
    EXPECT_EQ(channel->joinStep(), 0);

    // The next join, with a transport that takes it, starts normally.
    transport.refuseRequests(false);
    channel->joinChannel("tok", nullptr, "u1", &options);
    drain();
    EXPECT_EQ(channel->joinStep(), 1);
    EXPECT_EQ(transport.apiCalls().size(), 1u);
}

TEST_F(ChannelStateMachineTest, ARenewalAnsweredWhileOutOfTheRoomHoldsBackNothingOfTheNextJoin) {
    // The lines with a token that runs out after one second.
    std::string expiringLines = twoLines();
    expiringLines.insert(expiringLines.size() - 1, R"(,"expire_ts":1)");
    JoinChannelOptions options;
    channel->joinChannel("tok", nullptr, "u1", &options);
    drain();
    transport.answerApi(expiringLines);
    drain();
    leaveRoom();
    // Sent after the leave, answered before the next join: the answer reaches no room.
    EXPECT_EQ(channel->renewToken("tok2"), 0);
    drain();
    transport.answerApi(R"({"result":0,"expirets":600})");
    drain();

    channel->joinChannel("tok", nullptr, "u1", &options);
    drain();
    transport.answerApi(expiringLines);
    drain();
    transport.connected();
    drain();
    time.tick(IChannelTime::TimerTag::kToken);  // 0 left, and no renewal is under way
    drain();
    EXPECT_EQ(handler.count("onRequestToken"), 1u);
    EXPECT_EQ(handler.texts().back(), "onChannelConnectionState 3 9");
}

TEST_F(ChannelStateMachineTest, UserIdsAndTokensLongerThan1024BytesAreRefusedAtTheJoin) {
    const std::string longest(kMaxUserIdOrTokenBytes, 'a');
    const std::string tooLong(kMaxUserIdOrTokenBytes + 1, 'a');
    const struct {
        const std::string& uid;
        const std::string& token;
        bool accepted;
    } cases[] = {
        {tooLong, longest, false},
        {longest, tooLong, false},
        {longest, longest, true},
    };
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.uid.size()) + "/" + std::to_string(c.token.size()));
        JoinChannelOptions options;
        channel->joinChannel(c.token.c_str(), nullptr, c.uid.c_str(), &options);
        drain();
        if (c.accepted) {
            EXPECT_EQ(channel->joinStep(), 1);
            ASSERT_EQ(transport.apiCalls().size(), ++requests);
            EXPECT_NE(transport.apiCalls().back().request.query.find("&user_id=" + c.uid + "&"),
                      std::string::npos);
        } else {
            EXPECT_EQ(handler.texts().back(),
                      std::string("onError 2 ") + kUserIdOrTokenTooLongMessage);
            EXPECT_EQ(channel->joinStep(), 0);
            EXPECT_EQ(transport.apiCalls().size(), requests);
        }
    }
}

TEST_F(ChannelStateMachineTest, ARoomTheChannelEndsByItselfStillEndsWithOnLeaveChannelAtTheLeave) {
    enum class Ending {
        kRefusedFirstJoin,
        kRefusedRejoin,
        kRefusedForcedRejoin,
        kLeaveWhileRejoining,
        kWindowClosed
    };
    const struct {
        const char* name;
        Ending ending;
        // heard before the application's leave, from the loss on
        std::vector<std::string> heard;
        size_t leaveCallbacks;  // at the application's leave
    } cases[] = {
        {"a refused first join was never the application's room", Ending::kRefusedFirstJoin,
         {"onError 1 refused"}, 0},
        {"a refused rejoin is reported lost, no line is tried again", Ending::kRefusedRejoin,
         {"onChannelConnectionState 1 2", "onChannelConnectionState 4 0",
          "onChannelConnectionState 3 1", "onError 1 refused", "onChannelConnectionState 1 5",
          "onChannelConnectionState 5 4", "onConnectionLost"},
         1},
        {"a rejoin the server forced and then refused at getconfig", Ending::kRefusedForcedRejoin,
         {"onError 101 Join channel failed, invalid company.", "onChannelConnectionState 1 5",
          "onChannelConnectionState 5 4", "onConnectionLost"},
         1},
        {"a leave while joining again", Ending::kLeaveWhileRejoining,
         {"onChannelConnectionState 1 2", "onChannelConnectionState 4 0"}, 1},
        {"the window closed", Ending::kWindowClosed,
         {"onChannelConnectionState 1 2", "onChannelConnectionState 4 0",
          "onChannelConnectionState 3 1", "onChannelConnectionState 1 2",
          "onChannelConnectionState 1 5", "onChannelConnectionState 5 4", "onConnectionLost"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handler.clear();
        joinToAck();
        if (c.ending == Ending::kRefusedFirstJoin) {
            handler.clear();
            transport.ack("joinRoom", R"([6, "refused"])");
            drain();
        } else if (c.ending == Ending::kRefusedForcedRejoin) {
            transport.ack("joinRoom", "[0, {}]");
            drain();
            handler.clear();
            transport.notify("forceReconnect", "[null]");
            drain();
            time.advance(OrvoChannelImpl::kLeavePauseMs);
            drain();
        } else {
            transport.ack("joinRoom", "[0, {}]");
            drain();
            handler.clear();
            loseLine();
        }
        const size_t sessions = transport.sessions().size();
        if (c.ending == Ending::kRefusedRejoin) {
            rejoinWith(R"([6, "refused"])");
        } else if (c.ending == Ending::kRefusedForcedRejoin) {
            transport.answerApi(
                R"({"result":4001,"course_addr":[],"join_signal_sign":"","user_info":{}})");
            drain();
        } else if (c.ending == Ending::kWindowClosed) {
            outlastReconnectionWindow();
        }
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        EXPECT_EQ(handler.texts(), c.heard);
        EXPECT_EQ(transport.sessions().size(), sessions);
        if (c.ending != Ending::kLeaveWhileRejoining) {
            EXPECT_EQ(channel->joinStep(), 0);
        }

        handler.clear();
        leaveRoom();
        EXPECT_EQ(handler.count("onLeaveChannel"), c.leaveCallbacks);
        EXPECT_EQ(channel->joinStep(), 0);
        // A second leave has nothing left to end, and does nothing at all.
        handler.clear();
        LogLineRecorder log;
        const size_t sent = transport.sentEvents().size();
        leaveRoom();
        EXPECT_EQ(handler.count("onLeaveChannel"), 0u);
        EXPECT_EQ(transport.sentEvents().size(), sent);
        EXPECT_TRUE(log.linesWith("OrvoChannelImpl::leaveChannel notify:").empty());
    }
}

// The countdown reached 0 while the answer accepting a renewal waited for the engine thread:
// the token was renewed before the expiry was handled, so no new token is asked for.
TEST_F(ChannelStateMachineTest, AnExpiryCountedBeforeAnAcceptedRenewalWasHandledIsNotReported) {
    JoinChannelOptions options;
    channel->joinChannel("tok", nullptr, "u1", &options);
    drain();
    std::string answer = twoLines();
    answer.insert(answer.size() - 1, R"(,"expire_ts":1)");
    transport.answerApi(answer);
    drain();
    transport.connected();
    drain();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    ASSERT_TRUE(time.isRunning(IChannelTime::TimerTag::kToken));
    ASSERT_EQ(channel->renewToken("tok2"), 0);
    drain();
    handler.clear();

    Event busy(true, false);
    engineThread.PostTask([&busy] { busy.Wait(Event::kForever); });
    transport.answerApi(R"({"result":0,"expirets":31})");
    time.tick(IChannelTime::TimerTag::kToken);  // 0 left of the old countdown
    busy.Set();
    drain();
    EXPECT_EQ(handler.count("onRequestToken"), 0u);
    EXPECT_EQ(handler.count("onChannelConnectionState 3 9"), 0u);

    // The new countdown runs on with the new token.
    time.tick(IChannelTime::TimerTag::kToken);  // 30 left
    drain();
    EXPECT_EQ(handler.count("onTokenPrivilegeWillExpire tok2"), 1u);
}

// A renewal accepted while the channel is out of every room starts no countdown: it would ask
// for a token and end, with a leave's state report, a room the channel is not in. Accepted on
// the way back into a room, it counts down as always.
TEST_F(ChannelStateMachineTest, ARenewalAcceptedOutOfEveryRoomStartsNoCountdown) {
    enum class Where { kNeverJoined, kAfterTheLeave, kDuringTheRejoin };
    const struct {
        const char* name;
        Where where;
        bool countsDown;
    } cases[] = {
        {"never joined", Where::kNeverJoined, false},
        {"after the leave", Where::kAfterTheLeave, false},
        {"during the rejoin", Where::kDuringTheRejoin, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.where != Where::kNeverJoined) {
            joinToAck();
            transport.ack("joinRoom", "[0, {}]");
            drain();
        }
        if (c.where == Where::kAfterTheLeave)
            leaveRoom();
        if (c.where == Where::kDuringTheRejoin)
            loseLine();
        handler.clear();
        ASSERT_EQ(channel->renewToken("tok2"), 0);
        drain();
        transport.answerApi(R"({"result":0,"expirets":31})");
        drain();
        EXPECT_EQ(time.isRunning(IChannelTime::TimerTag::kToken), c.countsDown);
        for (int second = 0; second < 62; ++second) {
            time.tick(IChannelTime::TimerTag::kToken);
            drain();
        }
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        if (c.countsDown) {
            EXPECT_EQ(handler.count("onTokenPrivilegeWillExpire tok2"), 1u);
            EXPECT_EQ(handler.count("onRequestToken"), 1u);
        } else {
            EXPECT_THAT(handler.texts(), ::testing::IsEmpty());
        }
        leaveRoom();
    }
}

// A rejoin keeps the role the channel holds: the channel was created as audience, the
// application made it host, and a line loss does not make it audience again. The rejoin's
// "joinRoom" carries the host role.
TEST_F(ChannelStateMachineTest, ARejoinKeepsTheRoleChosenAfterTheChannelWasCreated) {
    ChannelContext live = contextFor(transport, true, &time);
    live.channelProfile = kChannelProfileLiveBroadcasting;
    live.clientRole = kClientRoleAudience;
    channel->initChannel(live);
    drain();
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    ASSERT_EQ(channel->setClientRole(kClientRoleHost), 0);
    drain();
    ASSERT_EQ(handler.count("onClientRoleChanged 2 1"), 1u);
    handler.clear();

    loseLine();
    rejoinWith("[0, {}]");
    ASSERT_EQ(handler.count("onRejoinChannelSuccess room1 u1"), 1u);
    EXPECT_EQ(handler.count("onClientRoleChanged 1 2"), 0u);
    std::vector<std::string> roles;
    std::string rejoinBody;
    for (const FakeRoomTransport::SentMessage& sent : transport.sent()) {
        if (sent.message.event == "setClientRole")
            roles.push_back(sent.message.args);
        if (sent.message.event == "joinRoom")
            rejoinBody = sent.message.args;
    }
    EXPECT_THAT(roles, ElementsAre(R"(["audience"])", R"(["host"])"));
    EXPECT_NE(rejoinBody.find(R"("clientrole":"host")"), std::string::npos);
}

// A renewal asked for just before a line loss is not dropped by the reconnection: its answer
// restarts the countdown with the new token. Only a leave that ends the room cancels it.
TEST_F(ChannelStateMachineTest, ARenewalAskedForBeforeALineLossIsStillAnswered) {
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    ASSERT_EQ(channel->renewToken("tok2"), 0);
    drain();
    loseLine();
    EXPECT_EQ(transport.apiCalls().back().request.path, kRenewTokenPath);
    for (const std::string& entry : transport.journal())
        EXPECT_NE(entry, "cancel");
    transport.answerApi(R"({"result":0,"expirets":31})");
    drain();
    rejoinWith("[0, {}]");
    ASSERT_EQ(handler.count("onRejoinChannelSuccess room1 u1"), 1u);
    ASSERT_TRUE(time.isRunning(IChannelTime::TimerTag::kToken));
    time.tick(IChannelTime::TimerTag::kToken);  // 30 left
    drain();
    EXPECT_EQ(handler.count("onTokenPrivilegeWillExpire tok2"), 1u);
}

// A join the server refuses leaves quietly: no state is reported, yet the channel is no longer
// connected to anything, and getConnectionState says so.
TEST_F(ChannelStateMachineTest, ARefusedJoinLeavesTheChannelDisconnectedWithoutAReport) {
    joinToAck();
    ASSERT_EQ(channel->getConnectionState(), kConnectionStateConnected);
    transport.ack("joinRoom", R"([4, "refused"])");
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_EQ(channel->joinStep(), 0);
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateDisconnected);
    EXPECT_THAT(handler.texts(),
                ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
                            "onError 1 refused"));
}

// While a line loss has the channel between lines its join step is 0, yet it is still getting
// into its room: a join then is refused as one already under way, and no second getconfig
// goes out. Once the channel is out of every room, a join starts again.
TEST_F(ChannelStateMachineTest, AJoinWhileTheChannelIsBetweenLinesIsRefused) {
    enum class Where { kRejoining, kFirstJoinOnItsNextLine, kAfterARefusedJoin };
    const struct {
        const char* name;
        Where where;
        bool refused;
    } cases[] = {
        {"rejoining after a line loss", Where::kRejoining, true},
        {"a first join on its next line", Where::kFirstJoinOnItsNextLine, true},
        {"after a refused join", Where::kAfterARefusedJoin, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        joinToAck();
        if (c.where == Where::kRejoining) {
            transport.ack("joinRoom", "[0, {}]");
            drain();
        }
        if (c.where == Where::kAfterARefusedJoin) {
            transport.ack("joinRoom", R"([4, "refused"])");
            drain();
            time.advance(OrvoChannelImpl::kLeavePauseMs);
            drain();
        } else {
            loseLine();
        }
        ASSERT_EQ(channel->joinStep(), 0);
        const size_t requests = transport.apiCalls().size();
        handler.clear();
        JoinChannelOptions options;
        channel->joinChannel("tok", nullptr, "u1", &options);
        drain();
        if (c.refused) {
            EXPECT_THAT(handler.texts(),
                        ElementsAre(std::string("onError 17 ") + kAlreadyJoinedMessage));
            EXPECT_EQ(transport.apiCalls().size(), requests);
        } else {
            EXPECT_EQ(channel->joinStep(), 1);
            EXPECT_EQ(transport.apiCalls().size(), requests + 1);
        }
        leaveRoom();
    }
}

// A "joinRoom" the server refuses leaves the room quietly, as does "forceReconnect" before the
// next getconfig: the session is closed, so the channel no longer answers connected, although
// no state callback says so.
TEST_F(ChannelStateMachineTest, ASilentLeaveThatClosesTheSessionNoLongerAnswersConnected) {
    const struct {
        const char* name;
        std::function<void(FakeRoomTransport&)> leaveQuietly;
    } cases[] = {
        {"refused joinRoom", [](FakeRoomTransport& t) { t.ack("joinRoom", R"([7,"full"])"); }},
        {"forceReconnect",
         [](FakeRoomTransport& t) {
             t.ack("joinRoom", "[0, {}]");
             t.notify("forceReconnect", "[null]");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        joinToAck();
        ASSERT_EQ(channel->getConnectionState(), kConnectionStateConnected);
        const size_t heard = handler.texts().size();
        c.leaveQuietly(transport);
        drain();
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        EXPECT_EQ(transport.closed().back(), "room1");
        EXPECT_EQ(channel->getConnectionState(), kConnectionStateDisconnected);
        for (size_t i = heard; i < handler.texts().size(); ++i)
            EXPECT_NE(handler.texts()[i].rfind("onChannelConnectionState", 0), 0u)
                << handler.texts()[i];
        leaveRoom();
    }
}

// The application joins again while its room reconnects (the join step is idle between the
// quiet leave's tail and the rejoin): that join is refused as one already under way, so the
// room is not joined twice on one session, and the rejoin goes on.
TEST_F(ChannelStateMachineTest, AJoinWhileTheRoomReconnectsIsRefusedAndTheRejoinGoesOn) {
    const std::string refused = std::string("onError 17 ") + kAlreadyJoinedMessage;
    const struct {
        const char* name;
        std::function<void()> loseRoom, reconnect;
        size_t getconfigs;  // getconfig requests after the join's own
        std::vector<std::string> heard;
    } cases[] = {
        {"line lost", [this] { transport.lose(); },
         [this] { transport.connected(); }, 0,
         {"onChannelConnectionState 1 2", "onChannelConnectionState 4 0", refused,
          "onChannelConnectionState 3 1", "onRejoinChannelSuccess room1 u1", "onMsgListEnd"}},
        {"forceReconnect",
         [this] { transport.notify("forceReconnect", "[null]"); },
         [this] {
             transport.answerApi(twoLines());
             drain();
             transport.connected();
         },
         1,
         {refused, "onChannelConnectionState 4 0", "onChannelConnectionState 3 1",
          "onRejoinChannelSuccess room1 u1", "onMsgListEnd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        joinToAck();
        transport.ack("joinRoom", "[0, {}]");
        drain();
        const size_t heard = handler.texts().size();
        const size_t getconfigs = transport.apiCalls().size();
        c.loseRoom();
        drain();
        JoinChannelOptions options;
        channel->joinChannel("tok", nullptr, "u1", &options);  // runs after the leave's tail
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        c.reconnect();
        drain();
        transport.ack("joinRoom", "[0, {}]");
        drain();
        EXPECT_EQ(transport.apiCalls().size() - getconfigs, c.getconfigs);
        const std::vector<std::string> texts = handler.texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + heard, texts.end()), c.heard);
        EXPECT_EQ(channel->joinStep(), 2);
        leaveRoom();
    }
}
