#include "tests/room/ChannelFixture.h"
#include "tests/support/WaitUntil.h"

#include <gmock/gmock.h>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;

namespace {

class ChannelReconnectTest : public ChannelFixture {
protected:
    // Joins on two usable lines, A first, and waits for the connected state.
    void joinOnTwoLines(const std::string& extra = "") {
        api->script(kGetConfigPath,
                    {okAnswer(getConfigBody({lineJson(loopback_, lineA->port()),
                                             lineJson(loopback_, lineB->port())},
                                            extra))});
        join();
        ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));
    }
    // The endpoint of the channel's session on server, after making the channel speak.
    MessageServer::Endpoint clientOf(SignalTestServer& server) {
        const size_t before = server.received().size();
        onEngine([&] { channel->sendSignalMessageNoArgs(kRoom, "hello", false, ""); });
        EXPECT_TRUE(server.waitReceived(before + 1, 5s));
        return server.received().back().client;
    }
};

} // namespace

TEST_F(ChannelReconnectTest, SilentServerLeadsToTheNextLineUntilTheWindowCloses) {
    start("127.0.0.111");
    joinOnTwoLines();
    // Line A goes silent: the transport gives up on it and the channel takes line B.
    lineA->setSilent(true);
    ASSERT_TRUE(advanceTransportUntil("onChannelConnectionState 1 2"));
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 2));
    EXPECT_THAT(handler.texts(),
                ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
                            "onChannelConnectionState 1 2", "onChannelConnectionState 2 0",
                            "onChannelConnectionState 3 1"));
    clientOf(*lineB);

    // The next loss comes after more than 600000 ms: the channel leaves and reports the loss.
    time.advance(OrvoChannelImpl::kReconnectWindowMs + 1);
    lineB->setSilent(true);
    ASSERT_TRUE(advanceTransportUntil("onConnectionLost"));
    EXPECT_THAT(handler.texts(),
                ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
                            "onChannelConnectionState 1 2", "onChannelConnectionState 2 0",
                            "onChannelConnectionState 3 1", "onChannelConnectionState 1 2",
                            "onChannelConnectionState 1 5", "onChannelConnectionState 5 4",
                            "onConnectionLost"));
    drain();
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateFailed);
    EXPECT_EQ(channel->joinStep(), 0);
}

TEST_F(ChannelReconnectTest, LossesWithinTheWindowTakeTheLinesInTurn) {
    start("127.0.0.112");
    joinOnTwoLines();
    // Three losses reported by the transport, the last exactly at the window's end.
    channel->OnError(kRoom, 10060);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 2));
    channel->OnError(kRoom, 10060);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 3));
    time.advance(OrvoChannelImpl::kReconnectWindowMs - 2 * OrvoChannelImpl::kLeavePauseMs);
    channel->OnError(kRoom, 10060);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 4));
    EXPECT_EQ(handler.count("onConnectionLost"), 0u);
    // A, B, A, B: the channel now speaks on line B. The leave of each reconnection came after
    // the lost session was closed, so nothing but the joins went out on it.
    clientOf(*lineB);
    for (const SignalTestServer::Received& received : lineA->received())
        EXPECT_EQ(received.message.event, "joinRoom");
}

TEST_F(ChannelReconnectTest, ServerByeDisconnectsWithoutReconnecting) {
    start("127.0.0.113");
    joinOnTwoLines();
    lineA->sendBye(clientOf(*lineA));
    ASSERT_TRUE(advanceTransportUntil("onChannelConnectionState 1 2"));
    advanceTransport(2000);
    drain();
    EXPECT_EQ(handler.texts().back(), "onChannelConnectionState 1 2");
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateDisconnected);
    EXPECT_TRUE(lineB->received().empty());
    EXPECT_EQ(api->received().size(), 1u);
}

TEST_F(ChannelReconnectTest, RefusedConnectWaitsForTheReconnectTimerThenTakesTheNextLine) {
    start("127.0.0.114");
    api->script(kGetConfigPath,
                {okAnswer(getConfigBody({lineJson("nowhere.test", 4000),
                                         lineJson(loopback_, lineB->port())}))});
    join();
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 2 0"));
    drain();
    ASSERT_TRUE(time.isRunning(TimerTag::kReconnect));
    EXPECT_EQ(time.tick(TimerTag::kReconnect), 1);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1"));
    EXPECT_THAT(handler.texts(),
                ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 1 2",
                            "onChannelConnectionState 2 0", "onChannelConnectionState 3 1"));
    EXPECT_FALSE(time.isRunning(TimerTag::kReconnect));
}

TEST_F(ChannelReconnectTest, TokenCountdownRaisesItsThreeEvents) {
    start("127.0.0.116");
    joinOnTwoLines(R"(,"expire_ts":31)");
    drain();
    ASSERT_TRUE(time.isRunning(TimerTag::kToken));
    time.tick(TimerTag::kToken);  // 30 left
    ASSERT_TRUE(handler.waitFor("onTokenPrivilegeWillExpire tok"));
    for (int i = 0; i < 30; ++i)
        time.tick(TimerTag::kToken);  // 0 left
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 9"));
    for (int i = 0; i < 29; ++i)
        time.tick(TimerTag::kToken);  // -29 left
    drain();
    EXPECT_EQ(handler.count("onChannelConnectionState 1 5"), 0u);
    time.tick(TimerTag::kToken);  // -30: the grace period is over and the channel leaves
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 1 5"));
    EXPECT_THAT(handler.texts(),
                ElementsAre("onChannelConnectionState 2 0", "onChannelConnectionState 3 1",
                            "onTokenPrivilegeWillExpire tok", "onRequestToken",
                            "onChannelConnectionState 3 9", "onChannelConnectionState 1 5"));
    drain();
    EXPECT_FALSE(time.isRunning(TimerTag::kToken));
    EXPECT_EQ(channel->joinStep(), 0);
}

TEST_F(ChannelReconnectTest, ACompletedRejoinEndsTheOutageAlsoWithoutAnEngineHandler) {
    start("127.0.0.193", false);
    channel->clearEngineHandler();
    for (SignalTestServer* line : {lineA.get(), lineB.get()}) {
        line->withholdAcks("joinRoom", false);
        line->setAckArgs("joinRoom", "[0, {}]");
    }
    joinOnTwoLines();
    ASSERT_TRUE(waitUntil([&] { return channel->joinStep() == 2; }));
    channel->OnError(kRoom, 10060);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 2));
    ASSERT_TRUE(waitUntil([&] { return channel->joinStep() == 2; }));
    // The next loss opens an outage of its own, however long ago the first one began.
    time.advance(OrvoChannelImpl::kReconnectWindowMs + 1);
    channel->OnError(kRoom, 10060);
    ASSERT_TRUE(handler.waitFor("onChannelConnectionState 3 1", 3));
    EXPECT_EQ(handler.count("onChannelConnectionState 1 5"), 0u);
}
