#include "platform/thread/Event.h"
#include "room/NetworkTestChannelId.h"
#include "room/OrvoChannelImpl.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/TextOccurrences.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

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

    // How many answers the stand-in took for the connection with this publisher flag.
    static int answers(const std::string& channelId, const std::string& connectionId,
                       int publisher) {
        return static_cast<int>(answersOn(channelId, connectionId, publisher).size());
    }
    static bool answered(const std::string& channelId, const std::string& connectionId,
                         int publisher) {
        return answers(channelId, connectionId, publisher) > 0;
    }

    // What the server printed, once its threads are done printing.
    std::string serverLines() {
        roomServer.reset();
        return printedText();
    }
};

} // namespace

TEST_F(NetworkTestsTest, TheEchoTestJoinsPublishesTheMicrophoneAndHearsItBackDelayed) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.224"));
    LogLineRecorder logs;
    // The sending connection never gets through, so what connects is the receiving one.
    media().setConnectionOutcome("", MediaEngineScript::ConnectionOutcome::kStalls);
    ASSERT_EQ(0, engine_->startEchoTest(2));
    const std::string channelId = testChannelId();
    ASSERT_TRUE(isNetworkTestChannelId(channelId)) << channelId;
    const std::string user = networkTestUserId(channelId);
    const std::string microphone = user + ":audio:audio";
    const std::string receiving = microphone + "-down";
    media().setConnectionOutcome(receiving, MediaEngineScript::ConnectionOutcome::kConnects);
    // Published, announced back, subscribed with the delay: the receiving connection starts.
    ASSERT_TRUE(waitUntil([&] { return offered(receiving, 1); }));
    EXPECT_TRUE(offered(microphone, 0));
    EXPECT_EQ(0u, recorder.count("onJoinChannelSuccess " + channelId + " " + user));
    // The server answers each connection by its publisher flag, and the stand-in takes the
    // answers on the connections that offered.
    ASSERT_TRUE(waitUntil([&] {
        return answered(channelId, microphone, 1) && answered(channelId, receiving, 0);
    }));
    // The receiving connection's progress reaches the channel as the stream's.
    EXPECT_TRUE(logs.waitForLine("onConnectionStatusChanged connId: " + microphone +
                                 " status: Conncted"));
    EXPECT_TRUE(logs.waitForLine("onIceStatusChanged_i() connID:" + microphone +
                                 " status: IceConnectionConnected"));
    EXPECT_TRUE(logs.linesWith(receiving + " status:").empty());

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
    // Both offers go out masked, each saying which of the two connections it is.
    EXPECT_THAT(lines, Not(HasSubstr("192.168.1.10")));
    for (const char* publisher : {"true", "false"})
        EXPECT_THAT(lines, ContainsRegex(std::string(R"(signaling_message \[\{"ispublisher":)") +
                                         publisher + R"(,"msg":\{"sdp":"[^"]*","type":"offer"\})"
                                                     R"(,"streamId":"1"\})"));
    EXPECT_THAT(lines, HasSubstr("offer of stream 1 (" + microphone + ", sending) answered, ready"));
    EXPECT_THAT(lines,
                HasSubstr("offer of stream 1 (" + microphone + ", receiving) answered, ready"));
    EXPECT_THAT(lines, Not(HasSubstr("refused")));
    EXPECT_THAT(lines, HasSubstr(user + " in " + channelId + " left"));
}

// The two connections of the echoed stream have a retry entry each: a failed receiving
// connection is unsubscribed, closed and, after the back-off, subscribed and received anew,
// while the sending one goes on untouched.
TEST_F(NetworkTestsTest, AFailedReceivingConnectionOfTheEchoIsNegotiatedAgain) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.223"));
    ASSERT_EQ(0, engine_->startEchoTest(1));
    const std::string channelId = testChannelId();
    const std::string microphone = networkTestUserId(channelId) + ":audio:audio";
    const std::string receiving = microphone + "-down";
    LogLineRecorder logs;
    ASSERT_TRUE(waitUntil([&] {
        return answered(channelId, microphone, 1) && answered(channelId, receiving, 0);
    }));
    // A failure counts once the connection is ready, as its own entry says.
    ASSERT_TRUE(logs.waitForLine("connectionID=" + receiving + " state: Ready"));
    ASSERT_TRUE(media().failConnection(receiving));
    ASSERT_TRUE(waitUntil([&] { return answers(channelId, receiving, 0) == 2; },
                          std::chrono::seconds(10)));
    EXPECT_EQ(1, answers(channelId, microphone, 1));
    EXPECT_EQ(1, media().journal().count("closeConnection"));
    EXPECT_EQ(0, media().journal().count("closePublishConnection"));
    EXPECT_EQ(0, engine_->stopEchoTest());
    ASSERT_TRUE(waitUntil([&] { return testChannelId().empty(); }));
    const std::string lines = serverLines();
    EXPECT_THAT(lines, HasSubstr("unsubscribed stream 1"));
    EXPECT_THAT(lines, Not(HasSubstr(R"(unpublish ["1", {"reason":3}])")));
    EXPECT_EQ(2u, occurrences(lines, "subscribed stream 1 (" + microphone + "), delayed 1000 ms"));
    EXPECT_EQ(2u, occurrences(lines, "offer of stream 1 (" + microphone + ", receiving) answered"));
    EXPECT_EQ(1u, occurrences(lines, "offer of stream 1 (" + microphone + ", sending) answered"));
    EXPECT_THAT(lines, Not(HasSubstr("stream 2")));
}

// The echoed microphone withdrawn by the application: the room's removal reaches the channel,
// which tells the application and stops receiving it.
TEST_F(NetworkTestsTest, AWithdrawnEchoIsHeardUnpublishedAndNoMoreReceived) {
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.180"));
    ASSERT_EQ(0, engine_->startEchoTest(1));
    const std::string channelId = testChannelId();
    const std::string user = networkTestUserId(channelId);
    const std::string microphone = user + ":audio:audio";
    const std::string receiving = microphone + "-down";
    ASSERT_TRUE(waitUntil([&] {
        return answered(channelId, microphone, 1) && answered(channelId, receiving, 0);
    }));
    ASSERT_TRUE(recorder.waitFor("onUserPublished " + user + " 1 " + microphone));
    EXPECT_EQ(0, engine_->unPublish(""));
    ASSERT_TRUE(recorder.waitFor("onUserUnpublished " + user + " 1 " + microphone));
    EXPECT_TRUE(waitUntil([&] {
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "closeConnection" && entry.arguments == receiving)
                return true;
        return false;
    }));
    EXPECT_EQ(0, engine_->stopEchoTest());
    ASSERT_TRUE(waitUntil([&] { return testChannelId().empty(); }));
    const std::string lines = serverLines();
    EXPECT_THAT(lines, HasSubstr("unpublished stream 1 (" + microphone + ")"));
    // Sent after the removal, as for any stream withdrawn in the room.
    EXPECT_THAT(lines, HasSubstr(R"(unsubscribe ["1", {"reason":0}])"));
}

TEST_F(NetworkTestsTest, AProbeReportsAfterThirtyTicksAndStopsQuietly) {
    useManualTime();
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.219"));
    LastmileProbeConfig config;
    config.expectedUplinkBitrate = 800000;
    config.expectedDownlinkBitrate = 3000000;
    ASSERT_EQ(0, engine_->startLastmileProbeTest(&config));
    const std::string user = networkTestUserId(testChannelId());
    // The uplink's first reading, then another for the remaining 29 ticks.
    media().setProbeSamples(user + ":video:neworktest",
                            {ProbeSample{4, 500000, 30}, ProbeSample{6, 900000, 90}});
    media().setProbeSamples(user + ":fake-down", {ProbeSample{2, 9000000, 70}});
    // The synthetic video goes up and the server's "fake" stream comes down.
    ASSERT_TRUE(waitUntil([&] {
        return offered(user + ":video:neworktest", 0) && offered(user + ":fake-down", 1);
    }));
    // Both are negotiated with the room server before the samples are taken.
    const std::string channelId = testChannelId();
    ASSERT_TRUE(waitUntil([&] {
        return answered(channelId, user + ":video:neworktest", 1) &&
               answered(channelId, user + ":fake-down", 0);
    }));
    EXPECT_EQ(1, media().journal().count("addTestVideoSource"));
    for (int tick = 0; tick < 30; ++tick)
        ASSERT_EQ(1, channelTime.tick(IChannelTime::TimerTag::kProbe)) << tick;
    // Means: quality (4 + 6 * 29) / 30 = 5, delay (30 + 90 * 29) / 30 = 88 and the larger one;
    // the bandwidths are capped by their bitrates, the uplink's mean being 886666.
    ASSERT_TRUE(recorder.waitFor("onLastmileProbeReport 1 5 800000 2 3000000 88"));
    EXPECT_EQ(1, media().journal().count("removeTestVideoSource"));
    EXPECT_EQ(0, channelTime.tick(IChannelTime::TimerTag::kProbe));

    // The engine still holds the test until the application stops it.
    EXPECT_EQ(0, engine_->stopLastmileProbeTest());
    ASSERT_TRUE(waitAdvancing([&] { return testChannelId().empty(); }));
    EXPECT_EQ(0u, recorder.count("onLeaveChannel"));
    EXPECT_EQ(1, media().journal().count("removeTestVideoSource"));
    // The synthetic video's offer asks for the uplink bitrate, 800000 / 1024 kbps; the
    // server's stream comes down on the receiving side, whose offer names no bandwidth.
    const std::string lines = serverLines();
    EXPECT_THAT(lines, ContainsRegex(R"(signaling_message \[\{"ispublisher":true,"msg":\{"sdp":")"
                                     R"([^"]*m=video[^"]*b=AS:781\\r\\n)"));
    EXPECT_THAT(lines, ContainsRegex(R"(signaling_message \[\{"ispublisher":false,"msg":\{"sdp":")"
                                     R"([^"]*m=video[^"]*","type":"offer"\})"));
    EXPECT_THAT(lines, Not(ContainsRegex(R"("ispublisher":false,"msg":\{"sdp":"[^"]*b=AS)")));
    EXPECT_THAT(lines, ContainsRegex(R"(offer of stream [0-9]+ \()" + user +
                                     R"(:video:neworktest, sending\) answered, ready)"));
    EXPECT_THAT(lines, ContainsRegex(R"(offer of stream [0-9]+ \()" + user +
                                     R"(:fake, receiving\) answered, ready)"));
}

// A stop checks for a test on the caller's thread and leaves on the engine thread. A test
// left in its leave's pause is still found there; by the time the stop's leave runs, the
// pause may be over and a room joined in the test's place: the stop must leave that room
// alone. The engine thread is held so that the pause's end and the join come between the
// stop's check and its leave.
TEST_F(NetworkTestsTest, AStopWhoseTestEndedMeanwhileLeavesTheRoomJoinedInItsPlaceAlone) {
    useManualTime();
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.201"));
    ASSERT_EQ(0, engine_->startEchoTest(1));
    ASSERT_TRUE(waitUntil(
        [&] { return engine_->getConnectionState() == kConnectionStateConnected; }));
    ASSERT_EQ(0, engine_->leaveChannel());
    engine_->Invoke([] {});  // the test channel is in its leave's pause

    Event held(true, false);
    engine_->PostTask([&held] { held.Wait(Event::kForever); });
    channelTime.advance(kFlushMs);  // the pause's end, queued behind the hold
    int joinAnswer = -100;
    OrvoEngineImpl& engine = *engine_;
    engine_->PostTask([&] {  // the application joins a room once the test is gone
        const JoinChannelOptions quiet = quietJoin();
        joinAnswer = engine.joinChannel("tok", "room1", nullptr, "u1", &quiet);
    });
    EXPECT_EQ(0, engine_->stopEchoTest());  // the test is still the default channel
    held.Set();
    engine_->Invoke([] {});
    ASSERT_EQ(0, joinAnswer);
    ASSERT_TRUE(recorder.waitFor("onJoinChannelSuccess room1 u1"));
    engine_->Invoke([] {});
    EXPECT_EQ("room1", testChannelId());
    EXPECT_EQ(kConnectionStateConnected, engine_->getConnectionState());
    EXPECT_THAT(serverLines(), Not(HasSubstr("u1 in room1 left")));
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

// A probe refused for want of a configuration leaves no test behind: the engine is not
// testing, and a room channel can be made and joined as before.
TEST_F(NetworkTestsTest, AProbeWithoutAConfigurationLeavesNoTestChannel) {
    InitContext init = context(R"({"server":"127.0.0.201"})");
    ASSERT_EQ(0, engine_->initialize(&init));
    EXPECT_EQ(-1, engine_->startLastmileProbeTest(nullptr));
    EXPECT_FALSE(engine_->isNetworkTesting());
    EXPECT_TRUE(testChannelId().empty());
    EXPECT_TRUE(engine_->channelMapForTest().snapshot().empty());
    EXPECT_NE(nullptr, engine_->createChannel("room1"));
}

TEST_F(NetworkTestsTest, TheTestsNeedAnInitialisedEngine) {
    LastmileProbeConfig config;
    EXPECT_EQ(7, engine_->startEchoTest(1));
    EXPECT_EQ(7, engine_->startLastmileProbeTest(&config));
    EXPECT_EQ(7, engine_->stopEchoTest());
    EXPECT_EQ(7, engine_->stopLastmileProbeTest());
}

} // namespace orvo::test
