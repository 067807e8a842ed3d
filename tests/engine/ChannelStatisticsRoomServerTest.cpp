/*
 * Covers two things the media engine streams from its own threads once a room is joined: remote
 * audio frames scaled by a per-user volume, and statistics reports that reach the application as
 * handler callbacks. Each test first calls joinRoomOn with a loopback address of its own, then
 * starts a limited stream through media() and waits for the recorder to fill. Frames are expected
 * off the engine thread, statistics callbacks on it. The last statistics record must also come
 * back unchanged with the leave.
 */
#include "platform/avcore/MediaEngineScript.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/RecordingFrameObservers.h"
#include "tests/support/RoomMemberClient.h"
#include "tests/support/StatisticsRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvo::test {
namespace {

constexpr char kChannel[] = "room1";

// The engine joins a room of the loopback room server on the host that another member is in,
// on real time, and the stand-in media engine streams that member's audio and the channel's
// statistics on its media threads.
class ChannelStatisticsRoomServerTest : public EngineRoomFixture {
protected:
    // The other member joins first, so the engine finds "u0" already in the room, and the final
    // wait ends only once the handler has been told so. A failed ASSERT returns from this helper
    // alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void joinRoomOn(const std::string& host) {
        ASSERT_NO_FATAL_FAILURE(startRoomServer(host));
        other = std::make_unique<RoomMemberClient>(host, kChannel, "u0");
        ASSERT_EQ(other->join().size(), 2u);
        const std::string parameters = R"({"server":")" + host + R"("})";
        InitContext init = context(parameters.c_str());
        init.handler = &stats;
        ASSERT_EQ(engine_->initialize(&init), 0);
        JoinChannelOptions quiet;
        quiet.autoPublishAudio = false;
        quiet.autoPublishVideo = false;
        ASSERT_EQ(engine_->joinChannel("tok", kChannel, nullptr, "u1", &quiet), 0);
        ASSERT_TRUE(stats.waitFor("onUserOnline u0|{}|1|(null)"));
    }

    // The engine was given the bare address of `packets`, a member of this class, so it is
    // unregistered before the fixture is torn down.
    void TearDown() override {
        engine_->unRegisterAllPacketObservers();
        EngineRoomFixture::TearDown();
    }

    StatisticsRecorder stats;
    RecordingFrameObserver packets;
    std::unique_ptr<RoomMemberClient> other;
};

} // namespace

TEST_F(ChannelStatisticsRoomServerTest, AUsersVolumeScalesTheFramesTheMediaThreadsDeliver) {
    ASSERT_NO_FATAL_FAILURE(joinRoomOn("127.0.0.176"));
    // Set before the stream starts, so that even the first frame is scaled.
    ASSERT_EQ(engine_->adjustUserPlaybackSignalVolume("u0", 50), 0);
    EXPECT_EQ(engine_->adjustUserPlaybackSignalVolume("nobody", 50), -1);
    ASSERT_EQ(engine_->registerPacketObserver(&packets, false), 0);
    FrameStreamSpec tone;
    tone.kind = FrameStreamKind::kRemoteAudio;
    tone.channelId = kChannel;
    tone.uid = "u0";
    tone.amplitude = 1000;
    tone.frameLimit = 5;
    ASSERT_GT(media().startFrames(tone), 0);
    ASSERT_TRUE(waitUntil([&] { return packets.count() >= 5; }));
    const std::thread::id engineThread = engineThreadId();
    for (const SeenFrame& frame : packets.seen()) {
        EXPECT_EQ(frame.kind, "packet.onProcessAudioFrame:room1/u0");
        // For audio, firstPixel carries a sample: amplitude 1000 at volume 50 of 100 gives 500.
        EXPECT_EQ(static_cast<int16_t>(frame.firstPixel), 500);
        EXPECT_NE(frame.thread, engineThread);
    }
    EXPECT_EQ(media().liveFaders(), 1);
}

TEST_F(ChannelStatisticsRoomServerTest, TheStandInsStatisticsRaiseOnRtcStatsAndTheLeaveHandsOnTheLast) {
    ASSERT_NO_FATAL_FAILURE(joinRoomOn("127.0.0.177"));
    StatisticsReport report;
    report.channelId = kChannel;
    StatisticsReport::RemoteVideo video;
    video.uid = "u0";
    video.connectionId = "u0:video:camera0";
    video.stats.bitrate = 512000;
    video.factor = 2;
    report.remoteVideo.push_back(video);
    report.localAudio.push_back({LocalAudioStats{480, 200, 48 * 1024}, 40});
    report.networkQuality.push_back({"u0", "u0:video:camera0", 1, 2, true});
    report.intervalMs = 20;
    report.reportLimit = 3;
    ASSERT_GT(media().startStatistics(report), 0);
    ASSERT_TRUE(waitUntil([&] { return stats.rtcStats().size() == 3; }));
    // The wait above ends on the third channel record alone; the checks below also count the
    // per-stream records.
    media().drainEvents();

    const std::thread::id engineThread = engineThreadId();
    const auto triggers = stats.rtcStats();
    for (const auto& seen : triggers)
        EXPECT_EQ(seen.thread, engineThread);
    const RtcStats& last = triggers.back().record;
    EXPECT_EQ(last.userCount, 1u);
    // Totals add up over the reports: 512000 bits are 64000 bytes, times factor 2 is 128000, and
    // three reports make 384000.
    EXPECT_EQ(last.rxVideoTotal, 3u * 512000 / 8 * 2);
    EXPECT_EQ(last.txAudioTotal, 3u * 480 * 200 * 2);
    EXPECT_EQ(last.txKBitRate, 48);
    // Rates are not summed and count 1024 bits to the kilobit: 512000 / 1024 = 500.
    EXPECT_EQ(last.rxKBitRate, 500);
    EXPECT_EQ(last.localAudioValue, 40);
    ASSERT_EQ(stats.remoteVideo().size(), 3u);
    EXPECT_STREQ(stats.remoteVideo()[0].record.peerText, "u0");
    EXPECT_EQ(stats.localAudio().size(), 3u);
    EXPECT_EQ(stats.networkQuality().size(), 3u);

    ASSERT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(stats.waitFor("onLeaveChannel"));
    ASSERT_EQ(stats.leaves().size(), 1u);
    EXPECT_EQ(rtcStatsFields(stats.leaves()[0].record), rtcStatsFields(last));
    EXPECT_EQ(stats.leaves()[0].thread, engineThread);
}

} // namespace orvo::test
