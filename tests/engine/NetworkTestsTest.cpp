#include "room/NetworkTestChannelId.h"
#include "room/OrvoChannelImpl.h"
#include "tests/engine/EngineRoomFixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;

// The engine's network tests against the loopback room server, which serves the throw-away
// room of each test and echoes a member's own streams back to it.
class NetworkTestsTest : public EngineRoomFixture {
protected:
    // The room server on the test's own address, and the engine initialised for it.
    void start(const std::string& host) {
        ASSERT_NO_FATAL_FAILURE(startRoomServer(host));
        ASSERT_NO_FATAL_FAILURE(initializeEngine());
    }

    std::string testChannelId() { return engine_->channelMapForTest().defaultChannelId(); }

    // The offers the stand-in made for the connection, with their direction.
    static bool offered(const std::string& connectionId, int direction) {
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "generateOffer" &&
                entry.arguments.find("," + connectionId + "," + std::to_string(direction) + ",") !=
                    std::string::npos)
                return true;
        return false;
    }

    // What the server printed, once its threads are done printing.
    std::string serverLines() {
        roomServer.reset();
        return printedText();
    }
};

} // namespace

TEST_F(NetworkTestsTest, TheEchoTestJoinsPublishesTheMicrophoneAndHearsItBackDelayed) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.218"));
    ASSERT_EQ(0, engine_->startEchoTest(2));
    const std::string channelId = testChannelId();
    ASSERT_TRUE(isNetworkTestChannelId(channelId)) << channelId;
    const std::string user = networkTestUserId(channelId);
    const std::string microphone = user + ":audio:audio";
    // Published, announced back, subscribed with the delay: the receiving connection starts.
    ASSERT_TRUE(waitUntil([&] { return offered(microphone + "-down", 1); }));
    EXPECT_TRUE(offered(microphone, 0));
    EXPECT_EQ(0u, recorder.count("onJoinChannelSuccess " + channelId + " " + user));

    // A test runs: a second one and a new channel are refused.
    EXPECT_EQ(16, engine_->startEchoTest(2));
    LastmileProbeConfig config;
    EXPECT_EQ(16, engine_->startLastmileProbeTest(&config));
    EXPECT_EQ(nullptr, engine_->createChannel("other"));
    ASSERT_TRUE(recorder.waitFor("onError 16 Network testing is in progress."));

    // Either stop ends it.
    EXPECT_EQ(0, engine_->stopLastmileProbeTest());
    ASSERT_TRUE(waitUntil([&] { return testChannelId().empty(); }));
    EXPECT_EQ(-1, engine_->stopEchoTest());
    const std::string lines = serverLines();
    EXPECT_THAT(lines, HasSubstr(user + " joined " + channelId));
    EXPECT_THAT(lines, HasSubstr("subscribed stream 1 (" + microphone + "), delayed 2000 ms"));
    EXPECT_THAT(lines, HasSubstr(user + " in " + channelId + " left"));
}

TEST_F(NetworkTestsTest, AProbeReportsAfterThirtyTicksAndStopsQuietly) {
    useManualTime();
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.219"));
    LastmileProbeConfig config;
    config.expectedUplinkBitrate = 800000;
    config.expectedDownlinkBitrate = 3000000;
    ASSERT_EQ(0, engine_->startLastmileProbeTest(&config));
    const std::string user = networkTestUserId(testChannelId());
    media().setProbeSamples(user + ":video:neworktest", {ProbeSample{4, 500000, 30}});
    media().setProbeSamples(user + ":fake-down", {ProbeSample{2, 9000000, 70}});
    // The synthetic video goes up and the server's "fake" stream comes down.
    ASSERT_TRUE(waitUntil([&] {
        return offered(user + ":video:neworktest", 0) && offered(user + ":fake-down", 1);
    }));
    EXPECT_EQ(1, media().journal().count("addTestVideoSource"));
    for (int tick = 0; tick < 30; ++tick)
        ASSERT_EQ(1, channelTime.tick(IChannelTime::TimerTag::kProbe)) << tick;
    // The downlink's bandwidth is capped by its bitrate.
    ASSERT_TRUE(recorder.waitFor("onLastmileProbeReport 1 4 500000 2 3000000 70"));
    EXPECT_EQ(1, media().journal().count("removeTestVideoSource"));
    EXPECT_EQ(0, channelTime.tick(IChannelTime::TimerTag::kProbe));

    // The engine still holds the test until the application stops it.
    EXPECT_EQ(0, engine_->stopLastmileProbeTest());
    ASSERT_TRUE(waitAdvancing([&] { return testChannelId().empty(); }));
    EXPECT_EQ(0u, recorder.count("onLeaveChannel"));
    EXPECT_EQ(1, media().journal().count("removeTestVideoSource"));
}

TEST_F(NetworkTestsTest, AProbeStoppedEarlyLeavesNoSourceAndNoReport) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.220"));
    LastmileProbeConfig config;
    ASSERT_EQ(0, engine_->startLastmileProbeTest(&config));
    const std::string user = networkTestUserId(testChannelId());
    ASSERT_TRUE(waitUntil([&] { return offered(user + ":video:neworktest", 0); }));
    EXPECT_EQ(0, engine_->stopEchoTest());
    ASSERT_TRUE(waitUntil([&] { return testChannelId().empty(); }));
    EXPECT_EQ(1, media().journal().count("addTestVideoSource"));
    EXPECT_EQ(1, media().journal().count("removeTestVideoSource"));
    EXPECT_TRUE(recorder.waitFor("onLeaveChannel"));
    EXPECT_EQ(0u, recorder.count("onLastmileProbeReport"));
    for (const std::string& text : recorder.texts())
        EXPECT_THAT(text, ::testing::Not(HasSubstr("onLastmileProbeReport")));
}

TEST_F(NetworkTestsTest, ATestIsRefusedWhileARoomIsJoinedAndLeavesItAlone) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.221"));
    JoinChannelOptions quiet;
    quiet.autoPublishAudio = false;
    quiet.autoPublishVideo = false;
    ASSERT_EQ(0, engine_->joinChannel("tok", "room1", nullptr, "u1", &quiet));
    ASSERT_TRUE(recorder.waitFor("onJoinChannelSuccess room1 u1"));
    LastmileProbeConfig config;
    EXPECT_EQ(16, engine_->startEchoTest(10));
    EXPECT_EQ(16, engine_->startLastmileProbeTest(&config));
    EXPECT_EQ(-1, engine_->stopEchoTest());
    EXPECT_EQ(-1, engine_->stopLastmileProbeTest());
    EXPECT_EQ("room1", testChannelId());
    EXPECT_EQ(3, engine_->getConnectionState());
    EXPECT_EQ(0u, recorder.count("onLeaveChannel"));
    EXPECT_THAT(serverLines(), ::testing::Not(HasSubstr("u1 in room1 left")));
}

TEST_F(NetworkTestsTest, ATestBesideAnOrdinaryChannelIsTheDefaultChannelAndCanBeStopped) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.222"));
    IOrvoChannel* other = engine_->createChannel("other");
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(0, engine_->startEchoTest(1));
    EXPECT_TRUE(engine_->isNetworkTesting());
    EXPECT_EQ(nullptr, engine_->createChannel("third"));
    EXPECT_EQ(0, engine_->stopEchoTest());
    ASSERT_TRUE(waitUntil([&] { return !engine_->isNetworkTesting(); }));
    EXPECT_NE(nullptr, engine_->createChannel("third"));
}

TEST_F(NetworkTestsTest, TheTestsNeedAnInitialisedEngine) {
    LastmileProbeConfig config;
    EXPECT_EQ(7, engine_->startEchoTest(1));
    EXPECT_EQ(7, engine_->startLastmileProbeTest(&config));
    EXPECT_EQ(7, engine_->stopEchoTest());
    EXPECT_EQ(7, engine_->stopLastmileProbeTest());
}

} // namespace orvo::test
