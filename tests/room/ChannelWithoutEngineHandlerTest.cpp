#include "tests/room/FakeTransportChannel.h"
#include "tests/support/StatisticsRecorder.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace orvo;
using namespace orvo::test;
using ::testing::ElementsAre;

namespace {

// The application unregistered the engine's handler: a channel of its own still reports its
// room to its own handler, and every channel still keeps its room's state.
class ChannelWithoutEngineHandlerTest : public FakeTransportChannel {
protected:
    // Joins the fixture's channel as one of the application's own, with its own handler, then
    // takes the engine handler away.
    void joinOwnChannel() {
        channel->initChannel(contextFor(transport, false, &time));
        channel->registerEventHandler(&handler);
        drain();
        joinToAck();
        transport.ack("joinRoom", "[0, {}]");
        drain();
        ASSERT_EQ(channel->joinStep(), 2);
        channel->clearEngineHandler();
        drain();
        handler.clear();
    }

    // The channel-handler texts heard since the last clear.
    std::vector<std::string> ownHandlerTexts() const {
        std::vector<std::string> texts;
        for (const RoomEventRecorder::Event& event : handler.events())
            if (event.channel == channel)
                texts.push_back(event.text);
        return texts;
    }

    void TearDown() override {
        channel->registerEventHandler(nullptr);
        FakeTransportChannel::TearDown();
    }
};

} // namespace

TEST_F(ChannelWithoutEngineHandlerTest, AnOwnChannelStillTellsItsHandlerOfItsRoom) {
    ASSERT_NO_FATAL_FAILURE(joinOwnChannel());
    const struct {
        const char* event;
        const char* args;
        std::vector<std::string> heard;
    } cases[] = {
        {"participantJoined", R"([{"id":"u2"}])", {"onUserOnline u2||0|(null)"}},
        {"setProperty", R"([{"id":"p1","fromID":"u2","properties":{"k":1}}])",
         {R"(onSetProperty p1|u2|{"k":1})"}},
        {"onAddStream", R"([{"id":"s2","user":"u2","attributes":{},"extensionId":"u2:audio:mic"}])",
         {"onUserPublished u2 1 u2:audio:mic"}},
        {"onUpdateAttributeStream", R"([{"id":"s2","attrs":{"mute_audio":true}}])",
         {"onRemoteAudioStateChanged u2 0 5"}},
        {"participantLeft", R"(["u2"])", {"onUserOffline u2 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        handler.clear();
        transport.notify(c.event, c.args);
        drain();
        EXPECT_EQ(ownHandlerTexts(), c.heard);
    }
}

TEST_F(ChannelWithoutEngineHandlerTest, AnOwnChannelWhoseWindowClosedReportsItLost) {
    ASSERT_NO_FATAL_FAILURE(joinOwnChannel());
    loseLine();
    outlastReconnectionWindow();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_EQ(channel->joinStep(), 0);
    EXPECT_EQ(channel->getConnectionState(), kConnectionStateFailed);
    EXPECT_THAT(ownHandlerTexts(),
                ElementsAre("onChannelConnectionState 1 2", "onChannelConnectionState 4 0",
                            "onChannelConnectionState 3 1", "onChannelConnectionState 1 2",
                            "onChannelConnectionState 1 5", "onChannelConnectionState 5 4",
                            "onConnectionLost"));
}

// The default channel reports to nobody now, yet a user who left is no longer counted.
TEST_F(ChannelWithoutEngineHandlerTest, TheDefaultChannelStillForgetsAUserWhoLeft) {
    joinToAck();
    transport.ack("joinRoom", "[0, {}]");
    drain();
    ASSERT_EQ(channel->joinStep(), 2);
    channel->clearEngineHandler();
    transport.notify("participantJoined", R"([{"id":"u2"}])");
    transport.notify("participantJoined", R"([{"id":"u3"}])");
    transport.notify("participantLeft", R"(["u2"])");
    drain();
    StatisticsRecorder stats;
    channel->setEngineHandler(&stats);
    channel->onRtcStats();
    drain();
    channel->clearEngineHandler();
    drain();
    ASSERT_EQ(stats.rtcStats().size(), 1u);
    EXPECT_EQ(stats.rtcStats()[0].record.userCount, 1u);
}
