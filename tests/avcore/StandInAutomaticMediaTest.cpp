#include "tests/avcore/StandInEngineFixture.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>

namespace orvo::test {
namespace {

class StandInAutomaticMediaTest : public StandInEngineFixture {
protected:
    // Offers, answers and waits until the connection reports connected.
    void connect(const char* channel, const char* connection, bool receiving) {
        // The count covers every connection so far, so the target is taken before the offer. Taken
        // after the answer, it could already include this connection and wait for one too many.
        const size_t connected = connectedCount() + 1;
        engine_->generateOffer(channel, connection, receiving ? 1 : 0, 0);
        ASSERT_EQ(engine_->setRemoteAnswer(channel, connection, "v=0", !receiving), 0);
        ASSERT_TRUE(waitUntil([&] { return connectedCount() >= connected; }));
    }

    size_t connectedCount() const {
        const std::vector<std::string> trail = observer_.connectionTrail();
        return std::count(trail.begin(), trail.end(), "status 2");
    }

    static bool streamsRunning(int count) {
        // Waits for the exact number, so a surplus stream fails the check just as a missing one
        // does.
        return waitUntil([&] { return script().runningStreams() == count; });
    }

    bool arrived(const std::string& name, const std::string& arguments) const {
        const std::vector<std::string> all = observer_.argumentsOf(name);
        return std::find(all.begin(), all.end(), arguments) != all.end();
    }

    bool framesArrive(const std::string& callback, const std::string& labels) const {
        return waitUntil([&] {
            for (const FrameArrival& frame : observer_.frames())
                if (frame.callback == callback && frame.labels == labels)
                    return true;
            return false;
        });
    }
};

TEST_F(StandInAutomaticMediaTest, AfterResetAConnectedConnectionCarriesNoMedia) {
    ASSERT_FALSE(script().automaticMedia());
    connect("room1", "u1:video:cam0", false);
    // Lets queued events run first, so the zero below is not merely read too early.
    script().drainEvents();
    EXPECT_EQ(script().runningStreams(), 0);
    EXPECT_TRUE(observer_.frames().empty());
}

TEST_F(StandInAutomaticMediaTest, ConnectedConnectionsStreamTheirMediaAndStatistics) {
    script().setAutomaticMedia(true);
    connect("room1", "u1:video:cam0", false);
    // Camera, microphone and statistics, started as the connection comes up.
    EXPECT_TRUE(streamsRunning(3));
    EXPECT_TRUE(framesArrive("onLocalVideoFrame", "cam0,0"));
    EXPECT_TRUE(framesArrive("onLocalAudioFrame", ""));
    // The lookups after this do not wait, so the local statistics have to be recorded by the time
    // onRtcStats is.
    ASSERT_TRUE(observer_.waitFor("onRtcStats"));
    EXPECT_TRUE(arrived("onFirstLocalVideoFrame", "320,240,cam0,0"));
    EXPECT_TRUE(arrived("onLocalVideoStats",
                        "room1,video,u1:video:cam0,512000,15,320,240,2,0,cam0"));
    EXPECT_TRUE(arrived("onLocalAudioStats", "room1,480,200,49152,40"));
    EXPECT_TRUE(arrived("onNetworkQuality", "room1,u1,u1:video:cam0,1,1,1"));

    connect("room1", "u2:video:cam0", true);
    connect("room1", "u3:audio:audio", true);
    // The two receiving connections add three streams to the earlier three.
    EXPECT_TRUE(streamsRunning(6));  // one report for the channel, restarted
    EXPECT_TRUE(framesArrive("onRemoteVideoFrame", "room1,u2,,video,0"));
    EXPECT_TRUE(framesArrive("onProcessAudioFrame", "room1,u3,0"));
    ASSERT_TRUE(waitUntil([&] {
        return arrived("onRemoteVideoStats", "room1,u2,video,u2:video:cam0,512000,15,0,2") &&
               arrived("onRemoteAudioStats", "room1,u3,0,49152");
    }));
    EXPECT_TRUE(arrived("onFirstRemoteVideoFrame", "room1,u2,,video,u2:video:cam0,320,240"));
    EXPECT_TRUE(arrived("onFirstRemoteAudioFrame", "room1,u3"));
    EXPECT_TRUE(observer_.argumentsOf("onRemoteVideoStats").size() >= 1);

    // Another channel gets a report of its own; closing takes the media along.
    connect("room2", "u4:audio:audio", true);
    EXPECT_TRUE(streamsRunning(8));
    engine_->closeConnection("u1:video:cam0");
    // Read without waiting: the streams must have ended when the call returns. Closing u1 ends
    // two, 8 - 2 = 6; leaving room1 ends three receiving streams and the report, 6 - 4 = 2;
    // removing u4 ends its audio and the report of room2.
    EXPECT_EQ(script().runningStreams(), 6);
    engine_->leaveChannel("room1");
    EXPECT_EQ(script().runningStreams(), 2);
    engine_->removeRemoteUser("u4");
    EXPECT_EQ(script().runningStreams(), 0);
}

TEST_F(StandInAutomaticMediaTest, AFailedConnectionCarriesNoMedia) {
    script().setAutomaticMedia(true);
    script().setConnectionOutcome("", MediaEngineScript::ConnectionOutcome::kFails);
    // The connect helper is no use here, because it waits for a connected status that a failing
    // connection does not report.
    engine_->generateOffer("room1", "u2:video:cam0", 1, 0);
    engine_->setRemoteAnswer("room1", "u2:video:cam0", "v=0", false);
    script().drainEvents();
    EXPECT_EQ(script().runningStreams(), 0);
}

} // namespace
} // namespace orvo::test
