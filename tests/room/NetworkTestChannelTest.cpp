#include "tests/room/TestChannelFixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class NetworkTestChannelTest : public TestChannelFixture {
protected:
    // Starts the probe and plays the room through its uplink publication and the server's
    // "fake" stream, subscribed on its "-down" connection.
    void startProbe(const LastmileProbeConfig& config) {
        ASSERT_EQ(0, testChannel->startLastmileProbeTest(&config, kRoom, kUser));
        drain();
        answerJoin();
        if (config.probeUplink)
            transport.ackTagged("publish", user(":video:neworktest"), R"([0,"s1"])");
        if (config.probeDownlink) {
            transport.ackTagged("publish", user(":fake"), R"([0,"s2"])");
            drain();
            announceOwn("s2", user(":fake"));
            transport.ackTagged("subscribe", "s2", "[0,true]");
        }
        drain();
    }

    // The "publish" requests sent for the connection.
    size_t publishesOf(const std::string& connectionId) const {
        size_t count = 0;
        for (const std::string& args : argsOf("publish"))
            count += args.find(R"("extensionId":")" + connectionId) != std::string::npos;
        return count;
    }

    std::vector<std::string> reports() const {
        return handler.textsStarting("onLastmileProbeReport");
    }
};

} // namespace

TEST_F(NetworkTestChannelTest, AProbeReportsTheClampedMeansOfThirtySamples) {
    // 50000 is below the range and 6000000 above it.
    LastmileProbeConfig config;
    config.expectedUplinkBitrate = 50000;
    config.expectedDownlinkBitrate = 6000000;
    ASSERT_NO_FATAL_FAILURE(startProbe(config));
    EXPECT_THAT(calls("addTestVideoSource"), ElementsAre("addTestVideoSource(neworktest,320,240)"));
    // Every local offer and bandwidth setting of the probe asks for its uplink bitrate in kbps.
    int kbps = 0;
    onEngine([&] { kbps = testChannel->getVideoBitrate("neworktest", "video"); });
    EXPECT_EQ(97, kbps);
    EXPECT_THAT(argsOf("publish"), ElementsAre(HasSubstr(user(":video:neworktest")),
                                               HasSubstr(R"("state":"fake")")));
    EXPECT_THAT(calls("generateOffer"),
                ::testing::Contains(HasSubstr(user(":fake-down") + ",1")));
    // The join brings no join callback.
    EXPECT_EQ(0u, handler.count("onJoinChannelSuccess " + std::string(kRoom) + " " + kUser));

    // Uplink: bandwidth far above the bitrate, quality 2 and 4, delay 40 and 60. Downlink:
    // delays whose 32-bit sum would wrap.
    media().setProbeSamples(user(":video:neworktest"),
                            {reading(2, 3000000, 40), reading(4, 3000000, 60)});
    media().setProbeSamples(user(":fake-down"), {reading(5, 1000000, 4000000000u)});
    EXPECT_EQ(29, tickProbe(29));
    EXPECT_THAT(reports(), IsEmpty());
    EXPECT_EQ(1, tickProbe(1));
    // (2 + 4 * 29) / 30 = 3; (40 + 60 * 29) / 30 = 59; the downlink bitrate is 5000000.
    EXPECT_THAT(reports(), ElementsAre("onLastmileProbeReport 1 3 100000 5 1000000 4000000000"));
    EXPECT_THAT(calls("removeTestVideoSource"), ElementsAre("removeTestVideoSource(neworktest)"));
    EXPECT_FALSE(time.isRunning(TimerTag::kProbe));
    EXPECT_THAT(transport.sentEvents(), ::testing::Contains("leaveRoom"));
    // Released without the leave callback; a later stop changes nothing.
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_EQ(0u, handler.count("onLeaveChannel"));
    channel->leaveChannel();
    drain();
    EXPECT_THAT(reports(), ::testing::SizeIs(1));
    EXPECT_THAT(calls("removeTestVideoSource"), ::testing::SizeIs(1));
}

TEST_F(NetworkTestChannelTest, AStopBeforeTheLastSampleGivesNoReportAndRemovesTheSource) {
    ASSERT_NO_FATAL_FAILURE(startProbe(LastmileProbeConfig{}));
    EXPECT_EQ(10, tickProbe(10));
    channel->leaveChannel();
    drain();
    EXPECT_THAT(calls("removeTestVideoSource"), ElementsAre("removeTestVideoSource(neworktest)"));
    EXPECT_FALSE(time.isRunning(TimerTag::kProbe));
    EXPECT_EQ(0, tickProbe(30));
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_THAT(reports(), IsEmpty());
    EXPECT_EQ(1u, handler.count("onLeaveChannel"));
}

TEST_F(NetworkTestChannelTest, AFailedPublishEndsTheProbeAtOnce) {
    LastmileProbeConfig config;
    config.probeDownlink = false;
    ASSERT_EQ(0, testChannel->startLastmileProbeTest(&config, kRoom, kUser));
    drain();
    answerJoin();
    transport.ackTagged("publish", user(":video:neworktest"), R"([3,null,"refused"])");
    drain();
    EXPECT_THAT(reports(), ElementsAre("onLastmileProbeReport 2 0 0 0 0 0"));
    EXPECT_THAT(calls("removeTestVideoSource"), ElementsAre("removeTestVideoSource(neworktest)"));
}

TEST_F(NetworkTestChannelTest, ADownlinkOnlyProbeAddsNoSourceAndKeepsStateThree) {
    LastmileProbeConfig config;
    config.probeUplink = false;
    config.expectedDownlinkBitrate = 5000000;
    ASSERT_NO_FATAL_FAILURE(startProbe(config));
    // The probe's tick is a timer of its own: the channel's retry pass ticks beside it.
    EXPECT_EQ(1, time.tick(TimerTag::kRetry));
    drain();
    EXPECT_THAT(calls("addTestVideoSource"), IsEmpty());
    EXPECT_THAT(argsOf("publish"), ElementsAre(HasSubstr(R"("extensionId":")" + user(":fake"))));
    media().setProbeSamples(user(":fake-down"), {reading(3, 200000, 30)});
    tickProbe(30);
    EXPECT_THAT(reports(), ElementsAre("onLastmileProbeReport 3 0 0 3 200000 30"));
    EXPECT_THAT(calls("removeTestVideoSource"), IsEmpty());
}

TEST_F(NetworkTestChannelTest, AStartOnAJoinedChannelIsRefusedForTheProbe) {
    ASSERT_NO_FATAL_FAILURE(startProbe(LastmileProbeConfig{}));
    LastmileProbeConfig again;
    EXPECT_EQ(-1, testChannel->startLastmileProbeTest(&again, kRoom, kUser));
    EXPECT_EQ(0, testChannel->startEchoTest(3, kRoom, kUser));
    drain();
    EXPECT_THAT(transport.sentEvents(), ::testing::Not(::testing::Contains("leaveRoom")));
}

TEST_F(NetworkTestChannelTest, TheEchoPublishesTheMicrophoneAndSubscribesItBackDelayed) {
    ASSERT_EQ(0, testChannel->startEchoTest(3, kRoom, kUser));
    drain();
    answerJoin();
    EXPECT_THAT(argsOf("publish"), ElementsAre(HasSubstr(R"("extensionId":")" +
                                                         user(":audio:audio"))));
    transport.ackTagged("publish", user(":audio:audio"), R"([0,"s1"])");
    drain();
    announceOwn("s1", user(":audio:audio"));
    EXPECT_THAT(argsOf("subscribe"), ElementsAre(HasSubstr(R"("delay":3000)")));
    transport.ackTagged("subscribe", "s1", "[0,true]");
    drain();
    EXPECT_THAT(calls("generateOffer"),
                ::testing::Contains(HasSubstr(user(":audio:audio-down") + ",1")));
    EXPECT_THAT(calls("addTestVideoSource"), IsEmpty());
    // Outside a probe the offers get no bitrate of the test's.
    int kbps = 0;
    onEngine([&] { kbps = testChannel->getVideoBitrate("audio", "audio"); });
    EXPECT_EQ(-1, kbps);
}

TEST_F(NetworkTestChannelTest, ALineLossDuringTheEchoReconnectsAndEchoesAgain) {
    ASSERT_EQ(0, testChannel->startEchoTest(2, kRoom, kUser));
    drain();
    answerJoin();
    transport.ackTagged("publish", user(":audio:audio"), R"([0,"s1"])");
    drain();
    announceOwn("s1", user(":audio:audio"));
    ASSERT_THAT(argsOf("subscribe"), ::testing::SizeIs(1));

    transport.lose();
    drain();
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    ASSERT_THAT(transport.sessions(), ::testing::SizeIs(2));
    transport.connected();
    drain();
    transport.ack("joinRoom", "[0,{}]");
    drain();
    EXPECT_EQ(1u, handler.count("onRejoinChannelSuccess " + std::string(kRoom) + " " + kUser));
    EXPECT_THAT(argsOf("publish"), ::testing::SizeIs(2));
    transport.ackTagged("publish", user(":audio:audio"), R"([0,"s7"])");
    drain();
    announceOwn("s7", user(":audio:audio"));
    EXPECT_THAT(argsOf("subscribe"), ElementsAre(HasSubstr(R"("delay":2000)"),
                                                 HasSubstr(R"("delay":2000)")));
    EXPECT_THAT(argsOf("subscribe").back(), HasSubstr(R"("streamId":"s7")"));
}

// The engine hands the application's screen share to the echo test's channel as to any default
// channel: after a rejoin a capture that went on is published again beside the microphone, and
// one that ended during the outage ends the sharing instead of leaving it claimed. The echoed
// screen is heard unpublished once, whether its capture ended during the outage or is stopped
// after the rejoin.
TEST_F(NetworkTestChannelTest, AScreenSharedDuringTheEchoIsSharedAgainOnlyWhileItIsCaptured) {
    const std::string screen = user(":screen:screen");
    for (const bool endedDuringOutage : {false, true}) {
        SCOPED_TRACE(endedDuringOutage ? "ended during the outage" : "still captured");
        const size_t sharedBefore = publishesOf(screen);
        ASSERT_EQ(0, testChannel->startEchoTest(2, kRoom, kUser));
        drain();
        answerJoin();
        const ScreenCaptureParameters any;
        ASSERT_EQ(0, testChannel->startScreenCaptureByDisplayId(1, &any));
        drain();
        transport.ackTagged("publish", screen, R"([0,"s1"])");
        drain();
        ASSERT_EQ(sharedBefore + 1, publishesOf(screen));
        announceOwn("s1", screen);
        handler.clear();
        const std::vector<std::string> unpublished{"onUserUnpublished " + std::string(kUser) +
                                                   " 6 " + screen};

        transport.lose();
        drain();
        if (endedDuringOutage) {
            mediaEngine->stopScreenCapture(true);
            mediaEngine->closeConnection(screen.c_str());
        }
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        rejoinWith("[0,{}]");
        EXPECT_EQ(sharedBefore + (endedDuringOutage ? 1 : 2), publishesOf(screen));
        EXPECT_EQ(endedDuringOutage ? -1 : 0, testChannel->startSpeakerCaptureWhileSharing());
        EXPECT_EQ(handler.textsStarting("onUser"),
                  endedDuringOutage ? unpublished : std::vector<std::string>{});
        testChannel->stopScreenCapture();
        drain();
        EXPECT_EQ(handler.textsStarting("onUser"), unpublished);
        leaveRoom();
    }
}

// A rejoin publishes the echo's microphone again only while the test still publishes it: one
// the application withdrew, or the server refused for good, stays withdrawn, until the
// application publishes it again.
TEST_F(NetworkTestChannelTest, ARejoinPublishesTheEchoAgainOnlyWhileItIsPublished) {
    const std::string microphone = user(":audio:audio");
    enum class Before { kNothing, kWithdrawn, kWithdrawnAndPublishedAgain };
    const struct {
        const char* name;
        const char* answer;  // to the join's publication
        Before before;
        bool publishedAgain;
    } rows[] = {
        {"published", R"([0,"s1"])", Before::kNothing, true},
        {"withdrawn", R"([0,"s1"])", Before::kWithdrawn, false},
        {"refused for good", R"([8,null,"no"])", Before::kNothing, false},
        {"withdrawn and published again", R"([0,"s1"])", Before::kWithdrawnAndPublishedAgain,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(0, testChannel->startEchoTest(2, kRoom, kUser));
        drain();
        answerJoin();
        transport.ackTagged("publish", microphone, row.answer);
        drain();
        if (row.before != Before::kNothing) {
            announceOwn("s1", microphone);
            testChannel->unpublish("");
            drain();
        }
        if (row.before == Before::kWithdrawnAndPublishedAgain) {
            ASSERT_EQ(0, testChannel->publish(""));
            drain();
            transport.ackTagged("publish", microphone, R"([0,"s2"])");
            drain();
        }
        const size_t published = publishesOf(microphone);
        loseLine();
        rejoinWith("[0,{}]");
        EXPECT_EQ(published + (row.publishedAgain ? 1 : 0), publishesOf(microphone));
        leaveRoom();
    }
}

// The echo reports the test's own streams published and receives them back. Withdrawn in the
// room (the microphone by the application, a shared screen by its stop), such a stream is
// unpublished under its id, and the room's removal then reports it unpublished and ends its
// receiving connection with an "unsubscribe".
TEST_F(NetworkTestChannelTest, AWithdrawnEchoedStreamIsHeardUnpublishedAndNoMoreReceived) {
    const std::string microphone = user(":audio:audio");
    const std::string screen = user(":screen:screen");
    const struct {
        const char* name;
        std::string connection;
        int mediaType;
    } rows[] = {
        {"the microphone unpublished", microphone, 1},
        {"the screen's capture stopped", screen, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(0, testChannel->startEchoTest(2, kRoom, kUser));
        drain();
        answerJoin();
        if (row.connection == screen) {
            const ScreenCaptureParameters any;
            ASSERT_EQ(0, testChannel->startScreenCaptureByDisplayId(1, &any));
            drain();
        }
        transport.ackTagged("publish", row.connection, R"([0,"s1"])");
        drain();
        announceOwn("s1", row.connection);
        transport.ackTagged("subscribe", "s1", "[0,true]");
        drain();
        const size_t unsubscribes = argsOf("unsubscribe").size();
        const size_t closed = calls("closeConnection").size();
        handler.clear();
        if (row.connection == screen)
            testChannel->stopScreenCapture();
        else
            testChannel->unpublish("");
        drain();
        EXPECT_THAT(argsOf("unpublish").back(), HasSubstr(R"("s1")"));
        notify("onRemoveStream", R"({"id":"s1"})");
        EXPECT_THAT(handler.textsStarting("onUser"),
                    ElementsAre("onUserUnpublished " + std::string(kUser) + " " +
                                std::to_string(row.mediaType) + " " + row.connection));
        ASSERT_EQ(unsubscribes + 1, argsOf("unsubscribe").size());
        EXPECT_THAT(argsOf("unsubscribe").back(), HasSubstr(R"("s1")"));
        EXPECT_THAT(calls("closeConnection"), ::testing::Contains("closeConnection(" +
                                                                  row.connection + "-down)"));
        EXPECT_LT(closed, calls("closeConnection").size());
        leaveRoom();
    }
}

// The echo reports the test's own microphone stream published. However a camera withdrawal
// takes that stream (in the room, its removal heard or lost with the line; while a rejoin
// publishes it again; refused for good then), the application hears it unpublished once, and
// a later rejoin reports nothing more.
TEST_F(NetworkTestChannelTest, ACameraWithdrawnDuringARejoinLeavesNothingBehind) {
    const std::string microphone = user(":audio:audio");
    enum class Withdrawn { kInTheRoomRemovalHeard, kInTheRoom, kWhilePublishedAgain, kNever };
    const struct {
        const char* name;
        Withdrawn withdrawn;
        const char* answerAgain;  // to the first rejoin's publication, when one goes
    } rows[] = {
        {"withdrawn in the room, its removal heard", Withdrawn::kInTheRoomRemovalHeard, nullptr},
        {"withdrawn in the room, the line lost before its removal", Withdrawn::kInTheRoom,
         nullptr},
        {"withdrawn while the rejoin publishes it again", Withdrawn::kWhilePublishedAgain,
         R"([0,"s7"])"},
        {"refused for good while the rejoin publishes it again", Withdrawn::kNever,
         R"([8,null,"no"])"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(0, testChannel->startEchoTest(2, kRoom, kUser));
        drain();
        answerJoin();
        transport.ackTagged("publish", microphone, R"([0,"s1"])");
        drain();
        announceOwn("s1", microphone);
        handler.clear();
        if (row.withdrawn == Withdrawn::kInTheRoomRemovalHeard ||
            row.withdrawn == Withdrawn::kInTheRoom)
            testChannel->unpublish("");
        drain();
        if (row.withdrawn == Withdrawn::kInTheRoomRemovalHeard)
            notify("onRemoveStream", R"({"id":"s1"})");
        loseLine();
        rejoinWith("[0,{}]");
        if (row.withdrawn == Withdrawn::kWhilePublishedAgain)
            testChannel->unpublish("");
        drain();
        if (row.answerAgain)
            transport.ackTagged("publish", microphone, row.answerAgain);
        drain();
        loseLine();
        rejoinWith("[0,{}]");
        EXPECT_EQ(handler.textsStarting("onUser"),
                  std::vector<std::string>{"onUserUnpublished " + std::string(kUser) + " 1 " +
                                           microphone});
        leaveRoom();
    }
}

TEST_F(NetworkTestChannelTest, TheQualityEventReportsTheLargerOfTheLastReadings) {
    testChannel->onNetworkQuality("", "", 3, 0, true);
    testChannel->onNetworkQuality("", "", 0, 5, true);
    testChannel->onNetworkQuality("", "", 1, 0, true);
    drain();
    EXPECT_THAT(handler.texts(), ElementsAre("onNetworkTestQuality 3", "onNetworkTestQuality 5",
                                             "onNetworkTestQuality 5"));
}

TEST_F(NetworkTestChannelTest, AReceivingConnectionCarriesTheSuffix) {
    const struct {
        const char* connection;
        const char* stream;
    } cases[] = {
        {"u:audio:audio-down", "u:audio:audio"},
        {"u:audio:audio", "u:audio:audio"},
        {"u:video:a-down-b-down", "u:video:a"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.stream, testChannel->mapConnectionToStreamId(c.connection)) << c.connection;
    JsonObject publishing;
    JsonObject receiving;
    onEngine([&] {
        testChannel->amendSignalingMessage(publishing, 0);
        testChannel->amendSignalingMessage(receiving, 1);
    });
    EXPECT_TRUE(publishing["ispublisher"].asBool());
    EXPECT_FALSE(receiving["ispublisher"].asBool());
}

} // namespace orvo::test
