#include "tests/room/ChannelFixture.h"
#include "tests/support/CuttableSignalTransport.h"

#include <memory>

namespace orvo::test {
namespace {

// The real transport and two loopback signalling servers, with a switch in front of the
// sessions that refuses the messages it is told to, as a session whose connection is gone or
// full refuses them.
class JoinRoomRefusedOnTheWireTest : public ChannelFixture {
protected:
    void SetUp() override {
        start("127.0.0.19");
        lines = std::make_unique<CuttableSignalTransport>(*udp);
        ChannelContext switched = context(true);
        switched.signalTransport = lines.get();
        channel->initChannel(switched);
        drain();
    }

    std::unique_ptr<CuttableSignalTransport> lines;
};

} // namespace

// The first line's session takes no "joinRoom": the channel gives that line up as a lost one
// and joins on the next, instead of staying connected without ever joining.
TEST_F(JoinRoomRefusedOnTheWireTest, TheJoinGoesOnOnTheNextLine) {
    lineB->withholdAcks("joinRoom", false);
    lineB->setAckArgs("joinRoom", "[0, {}]");
    api->script(kGetConfigPath, {okAnswer(getConfigBody({lineJson(loopback_, lineA->port()),
                                                         lineJson(loopback_, lineB->port())}))});
    lines->refuseMessages("joinRoom", 1);
    join();
    ASSERT_TRUE(handler.waitFor("onJoinChannelSuccess room1 u1"));
    drain();
    EXPECT_EQ(channel->joinStep(), 2);
    EXPECT_EQ(lines->refused(), 1);
    EXPECT_GE(handler.count("onChannelConnectionState 1 2"), 1u);
    EXPECT_EQ(handler.count("onConnectionLost"), 0u);
    for (const SignalTestServer::Received& received : lineA->received())
        EXPECT_NE(received.message.event, "joinRoom");
    ASSERT_FALSE(lineB->received().empty());
    EXPECT_EQ(lineB->received().front().message.event, "joinRoom");
}

} // namespace orvo::test
