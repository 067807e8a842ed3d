#include "platform/avcore/MediaEngineScript.h"
#include "tests/room/StreamChannelFixture.h"
#include "tests/support/LogLineRecorder.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using namespace orvo;
using namespace orvo::test;

namespace {

constexpr int16_t kAmplitude = 1000;

// 10 ms of 48 kHz mono PCM at a constant level, as a media thread hands it over.
struct ToneFrame {
    explicit ToneFrame(int16_t level = kAmplitude, int bytesPerSample = 2)
        : samples(480, level) {
        frame.samples = 480;
        frame.bytesPerSample = bytesPerSample;
        frame.channels = 1;
        frame.samplesPerSec = 48000;
        frame.buffer = samples.data();
    }
    std::vector<int16_t> samples;
    AudioFrame frame;
};

class PlaybackVolumesTest : public StreamChannelFixture {
protected:
    void SetUp() override {
        StreamChannelFixture::SetUp();
        join(false);
        notify("participantJoined", R"({"id":"u2"})");
        notify("participantJoined", R"({"id":"u3"})");
    }

    // The first sample of a fresh tone after the user's gain, on a thread of its own.
    int16_t heard(const char* uid) {
        ToneFrame tone;
        std::thread mediaThread([&] { channel->processAudioFrame(uid, &tone.frame); });
        mediaThread.join();
        return tone.samples.front();
    }
};

} // namespace

TEST_F(PlaybackVolumesTest, TheVolumeIsClampedToAHundredAndScalesTheUsersFrames) {
    const struct {
        int volume;
        int16_t heard;
    } rows[] = {{50, 500}, {100, 1000}, {150, 1000}, {25, 250}, {0, 0}, {-20, 0}, {1, 10}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.volume);
        EXPECT_EQ(channel->adjustUserPlaybackSignalVolume("u2", row.volume), 0);
        EXPECT_EQ(heard("u2"), row.heard);
        // Another user keeps full volume.
        EXPECT_EQ(heard("u3"), kAmplitude);
    }
    // One fader for the user, made by the first volume and reused since.
    EXPECT_EQ(media().liveFaders(), 1);
    EXPECT_EQ(calls("create_audio_fader").size(), 1u);
}

TEST_F(PlaybackVolumesTest, AUserNotInTheRoomGetsNoFaderAndMinusOne) {
    LogLineRecorder log;
    EXPECT_EQ(channel->adjustUserPlaybackSignalVolume("u9", 50), -1);
    EXPECT_EQ(channel->adjustUserPlaybackSignalVolume(nullptr, 50), -1);
    EXPECT_EQ(media().liveFaders(), 0);
    EXPECT_TRUE(calls("create_audio_fader").empty());
    ASSERT_EQ(log.linesWith("no user u9").size(), 1u);
    EXPECT_EQ(log.linesWith("no user u9")[0].level, kSdkLogError);
    // Not remembered for a later arrival.
    notify("participantJoined", R"({"id":"u9"})");
    EXPECT_EQ(heard("u9"), kAmplitude);
}

TEST_F(PlaybackVolumesTest, WithoutAFaderFromTheMediaEngineTheVolumeFailsAndFramesPass) {
    media().failFaderCreations(1);
    EXPECT_EQ(channel->adjustUserPlaybackSignalVolume("u2", 50), -1);
    EXPECT_EQ(heard("u2"), kAmplitude);
    // The next volume asks again.
    EXPECT_EQ(channel->adjustUserPlaybackSignalVolume("u2", 50), 0);
    EXPECT_EQ(heard("u2"), 500);
    EXPECT_EQ(media().liveFaders(), 1);
}

TEST_F(PlaybackVolumesTest, AFrameTheFaderDoesNotTakeIsLoggedAndLeftAsItCame) {
    ASSERT_EQ(channel->adjustUserPlaybackSignalVolume("u2", 50), 0);
    LogLineRecorder log;
    // Four bytes per sample: the fader's size is not the frame's fields' product.
    ToneFrame odd(kAmplitude, 4);
    channel->processAudioFrame("u2", &odd.frame);
    EXPECT_EQ(odd.samples.front(), kAmplitude);
    EXPECT_EQ(odd.samples.back(), kAmplitude);
    ASSERT_EQ(log.linesWith("recording unmatching frame size...").size(), 1u);
    EXPECT_EQ(log.linesWith("recording unmatching frame size...")[0].level, kSdkLogWarning);
    // A user without a fader writes nothing.
    ToneFrame plain;
    channel->processAudioFrame("u3", &plain.frame);
    channel->processAudioFrame("u3", nullptr);
    EXPECT_EQ(plain.samples.front(), kAmplitude);
    EXPECT_EQ(log.linesWith("recording unmatching frame size...").size(), 1u);
}

TEST_F(PlaybackVolumesTest, AUserWhoLeavesAndComesBackIsHeardAtFullVolume) {
    ASSERT_EQ(channel->adjustUserPlaybackSignalVolume("u2", 10), 0);
    EXPECT_EQ(heard("u2"), 100);
    transport.notify("participantLeft", R"(["u2"])");
    drain();
    EXPECT_EQ(media().liveFaders(), 0);
    EXPECT_EQ(heard("u2"), kAmplitude);
    notify("participantJoined", R"({"id":"u2"})");
    EXPECT_EQ(heard("u2"), kAmplitude);
    EXPECT_EQ(channel->adjustUserPlaybackSignalVolume("u2", 10), 0);
    EXPECT_EQ(heard("u2"), 100);
    // The leave frees every fader.
    leaveRoom();
    EXPECT_EQ(media().liveFaders(), 0);
    EXPECT_EQ(heard("u2"), kAmplitude);
}

// Media threads deliver frames while the engine thread sets volumes and the users come and go:
// no frame sees a fader that is being made or freed (ThreadSanitizer checks the rest).
TEST_F(PlaybackVolumesTest, FramesFlowWhileVolumesChangeAndUsersComeAndGo) {
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::vector<std::thread> mediaThreads;
    for (const char* uid : {"u2", "u3"})
        mediaThreads.emplace_back([&, uid] {
            while (!stop.load()) {
                ToneFrame tone;
                channel->processAudioFrame(uid, &tone.frame);
                const int16_t level = tone.samples.front();
                EXPECT_TRUE(level == kAmplitude || level == 500 || level == 0) << level;
                ++frames;
            }
        });
    for (int round = 0; round < 200; ++round) {
        channel->adjustUserPlaybackSignalVolume("u2", round % 2 ? 50 : 0);
        channel->adjustUserPlaybackSignalVolume("u3", 50);
        if (round % 10 == 0) {
            transport.notify("participantLeft", R"(["u3"])");
            transport.notify("participantJoined", R"([{"id":"u3"}])");
        }
    }
    drain();
    ASSERT_TRUE(waitUntil([&] { return frames.load() > 100; }));
    stop.store(true);
    for (std::thread& thread : mediaThreads)
        thread.join();
    EXPECT_EQ(media().liveFaders(), 2);
}
