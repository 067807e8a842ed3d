#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/IMediaFrameObserver.h"
#include "tests/engine/MediaControlsFixture.h"
#include "tests/engine/RecordingFrameObservers.h"
#include "tests/engine/SolidI420Frame.h"
#include "tests/support/LogLineRecorder.h"

#include <gmock/gmock.h>

#include <cstring>

namespace orvo::test {
namespace {

using ::testing::ElementsAre;

// A solid frame of the stand-in's test colour (a BT.601 red).
struct SolidFrame : SolidI420Frame {
    SolidFrame(int width, int height, int rotation = 0)
        : SolidI420Frame(width, height, 82, 90, 240, rotation) {}
};

class FrameCallbacksTest : public MediaControlsFixture {
protected:
    void SetUp() override {
        MediaControlsFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    }
    IMediaFrameObserver& frames() { return *media().frameObserver(); }
};

std::vector<std::string> kinds(const std::vector<SeenFrame>& seen) {
    std::vector<std::string> names;
    for (const SeenFrame& frame : seen)
        names.push_back(frame.kind);
    return names;
}

// Local and remote video and local, playout and remote audio, each streamed by the stand-in on
// a media thread of its own, reach the observers registered for them, on those threads.
TEST_F(FrameCallbacksTest, FramesFromSeveralMediaThreadsReachTheRegisteredObservers) {
    RecordingFrameObserver video, packets, audio;
    video.setKeepLimit(200);
    packets.setKeepLimit(200);
    audio.setKeepLimit(200);
    engine_->registerVideoFrameObserver(&video, false);
    engine_->registerPacketObserver(&packets, false);
    engine_->registerAudioFrameObserver(&audio);

    FrameStreamSpec local;
    local.framesPerSecond = 100;
    FrameStreamSpec remote = local;
    remote.kind = FrameStreamKind::kRemoteVideo;
    remote.channelId = "room1";
    remote.uid = "u2";
    remote.streamTypeName = "screen";
    FrameStreamSpec recorded;
    recorded.kind = FrameStreamKind::kLocalAudio;
    FrameStreamSpec playout = recorded;
    playout.kind = FrameStreamKind::kPlayoutAudio;
    FrameStreamSpec remoteAudio = recorded;
    remoteAudio.kind = FrameStreamKind::kRemoteAudio;
    remoteAudio.channelId = "room1";
    remoteAudio.uid = "u2";
    std::vector<int> streams;
    for (const FrameStreamSpec& spec : {local, remote, recorded, playout, remoteAudio})
        streams.push_back(media().startFrames(spec));

    const auto seenKind = [](const RecordingFrameObserver& observer, const std::string& kind) {
        const std::vector<SeenFrame> seen = observer.seen();
        return std::any_of(seen.begin(), seen.end(),
                           [&](const SeenFrame& frame) { return frame.kind == kind; });
    };
    EXPECT_TRUE(waitUntil([&] {
        return seenKind(video, "onFrame") && seenKind(video, "onRemoteFrame") &&
               seenKind(packets, "packet.onLocalVideoFrame") &&
               seenKind(packets, "packet.onRemoteVideoFrame") &&
               seenKind(packets, "packet.onProcessAudioFrame:room1/u2") &&
               seenKind(packets, "onLocalAudioFrame") && seenKind(audio, "onLocalAudioFrame") &&
               seenKind(audio, "onPlayoutAudioFrame");
    }));
    for (int handle : streams)
        EXPECT_TRUE(media().stopStream(handle));

    for (const SeenFrame& frame : video.seen()) {
        SCOPED_TRACE(frame.kind);
        EXPECT_EQ(frame.width, 320);
        EXPECT_EQ(frame.firstPixel & 0xff, 82u);  // the I420 planes as they came
        EXPECT_EQ(frame.source, frame.kind == "onFrame" ? "camera0" : "room1/u2");
        if (frame.kind == "onRemoteFrame") {
            EXPECT_EQ(frame.streamType, 6);
        }
    }
    // Audio observers never hear a remote user's audio; packet observers never the playout.
    EXPECT_FALSE(seenKind(audio, "packet.onProcessAudioFrame:room1/u2"));
    EXPECT_FALSE(seenKind(packets, "onPlayoutAudioFrame"));
    EXPECT_GE(video.threads().size() + audio.threads().size(), 3u);
    EXPECT_EQ(video.threads().count(std::this_thread::get_id()), 0u);
}

// Observers {RGB, plain, RGB}: the two RGB entries share one conversion, the plain one gets the
// frame as it came; packet observers choose the same way and the flag picks their slot.
TEST_F(FrameCallbacksTest, OneRgbFormIsSharedAndPlainObserversGetTheFrameAsItCame) {
    RecordingFrameObserver first, plain, third, packet;
    engine_->registerVideoFrameObserver(&first, true);
    engine_->registerVideoFrameObserver(&plain, false);
    engine_->registerVideoFrameObserver(nullptr, true);  // kept, and skipped
    engine_->registerVideoFrameObserver(&third, true);
    engine_->registerPacketObserver(&packet, true);
    SolidFrame solid(64, 48);

    const size_t keystoningBefore = KeystoningScript::instance().journal().entries().size();
    frames().onLocalVideoFrame(&solid.frame, "camera0", false);
    frames().onLocalVideoFrame(&solid.frame, "camera0", true);
    // Keystone correction for the first path only.
    EXPECT_EQ(callsFrom(KeystoningScript::instance().journal(), keystoningBefore),
              std::vector<std::string>{"processFrame(camera0)"});

    const SeenFrame a = first.seen().at(0);
    const SeenFrame b = plain.seen().at(0);
    const SeenFrame c = third.seen().at(0);
    EXPECT_EQ(a.frame, c.frame);
    EXPECT_EQ(packet.seen().at(0).frame, a.frame);
    EXPECT_EQ(b.frame, &solid.frame);
    EXPECT_EQ(a.yStride, 64 * 4);
    EXPECT_THAT(kinds(packet.seen()),
                ElementsAre("packet.onLocalVideoFrame", "packet.onLocalVideoFrameAlt"));
    EXPECT_EQ(plain.seen().size(), 2u);

    // A frame too small to convert skips the RGB entries and still reaches the plain one.
    SolidFrame tiny(1, 1);
    frames().onRemoteVideoFrame("room1", "u2", "x", "video", 0, &tiny.frame);
    EXPECT_EQ(first.seen().size(), 2u);
    EXPECT_EQ(plain.seen().size(), 3u);
    EXPECT_EQ(plain.seen().back().streamType, 3);
}

// The registration rules: duplicates are called twice, an unregistration takes the first entry
// of that observer whatever its flag, clearing one list leaves the others.
TEST_F(FrameCallbacksTest, RegistrationKeepsOrderDuplicatesAndRemovesTheFirstEntry) {
    RecordingFrameObserver twice, audio, packet;
    EXPECT_EQ(engine_->registerVideoFrameObserver(&twice, true), 0);
    EXPECT_EQ(engine_->registerVideoFrameObserver(&twice, false), 0);
    EXPECT_EQ(engine_->registerAudioFrameObserver(&audio), 0);
    EXPECT_EQ(engine_->registerPacketObserver(&packet, false), 0);
    EXPECT_EQ(engine_->unRegisterVideoFrameObserver(&audio), 0);  // never registered
    SolidFrame solid(16, 16);
    frames().onLocalVideoFrame(&solid.frame, "camera0", true);
    ASSERT_EQ(twice.seen().size(), 2u);
    EXPECT_EQ(twice.seen()[0].yStride, 64);
    EXPECT_EQ(twice.seen()[1].yStride, 16);

    EXPECT_EQ(engine_->unRegisterVideoFrameObserver(&twice), 0);
    frames().onLocalVideoFrame(&solid.frame, "camera0", true);
    EXPECT_EQ(twice.seen().back().yStride, 16);  // the plain entry stayed
    EXPECT_EQ(twice.seen().size(), 3u);

    EXPECT_EQ(engine_->unRegisterAllAudioFrameObservers(), 0);
    std::vector<int16_t> samples(480, 100);
    AudioFrame frame;
    frame.samples = 480;
    frame.buffer = samples.data();
    frames().onLocalAudioFrame(&frame);
    EXPECT_TRUE(audio.seen().empty());
    EXPECT_THAT(kinds(packet.seen()),
                ElementsAre("packet.onLocalVideoFrameAlt", "packet.onLocalVideoFrameAlt",
                            "onLocalAudioFrame"));
    EXPECT_EQ(engine_->unRegisterAllPacketObservers(), 0);
    EXPECT_EQ(engine_->unRegisterAllVideoFrameObservers(), 0);
}

// A frame whose fields do not match what the fader takes is not processed, is logged, and is
// still handed to the observers; a remote user's frame for an unknown channel still reaches
// the packet observers.
TEST_F(FrameCallbacksTest, AMismatchedAudioFrameSkipsTheFaderAndIsStillDelivered) {
    RecordingFrameObserver audio, packet;
    engine_->registerAudioFrameObserver(&audio);
    engine_->registerPacketObserver(&packet, false);
    ASSERT_EQ(engine_->adjustRecordingSignalVolume(200), 0);
    std::vector<int16_t> samples(480, 1000);
    AudioFrame frame;
    frame.samples = 480;
    frame.bytesPerSample = 4;  // the buffer holds half of what the fields claim
    frame.buffer = samples.data();
    LogLineRecorder log;
    frames().onLocalAudioFrame(&frame);
    EXPECT_EQ(samples[0], 1000);
    const std::vector<LogLineRecorder::Line> lines =
        log.linesWith("recording unmatching frame size...");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, kSdkLogWarning);
    ASSERT_EQ(audio.seen().size(), 1u);
    EXPECT_EQ(audio.seen()[0].firstPixel, 1000u);

    frames().onLocalAudioFrame(nullptr);  // dropped
    frames().onProcessAudioFrame("nochannel", "u9", 0, &frame);
    EXPECT_EQ(kinds(packet.seen()).back(), "packet.onProcessAudioFrame:nochannel/u9");
}

// A frame the application pushes goes through keystoning and its observers on the pushing
// thread; with no joined default channel the media engine does not get it.
TEST_F(FrameCallbacksTest, APushedFrameReachesTheObserversOnThePushingThread) {
    RecordingFrameObserver rgb, plain;
    engine_->registerVideoFrameObserver(&rgb, true);
    engine_->registerVideoFrameObserver(&plain, false);
    SolidFrame solid(641, 481, 90);
    EXPECT_EQ(engine_->pushFrame("ext1", &solid.frame, 0, 0), 0);
    ASSERT_EQ(rgb.seen().size(), 1u);
    EXPECT_EQ(rgb.seen()[0].width, 480);
    EXPECT_EQ(rgb.seen()[0].height, 640);
    EXPECT_EQ(rgb.seen()[0].thread, std::this_thread::get_id());
    ASSERT_EQ(plain.seen().size(), 1u);
    EXPECT_NE(plain.seen()[0].frame, &solid.frame);  // a copy of the record, same planes
    EXPECT_EQ(plain.seen()[0].width, 641);
    EXPECT_EQ(media().journal().count("pushVideoFrame"), 0);
}

// Observers that register and unregister from inside their own call: the walk in progress
// sees the lists as they were, the changes hold from the next frame on.
TEST_F(FrameCallbacksTest, ChangesMadeInsideACallbackTakeEffectAfterTheWalk) {
    RecordingFrameObserver leaving, joining, staying;
    engine_->registerVideoFrameObserver(&leaving, false);
    engine_->registerVideoFrameObserver(&staying, false);
    int nested = 0;
    leaving.during = [&] {
        engine_->unRegisterVideoFrameObserver(&leaving);
        engine_->registerVideoFrameObserver(&joining, false);
        engine_->unRegisterVideoFrameObserver(&staying);
        engine_->registerVideoFrameObserver(&staying, false);
        // A walk nested in the walk (a frame pushed from inside the call).
        if (nested++ == 0) {
            SolidFrame inner(8, 8);
            engine_->pushFrame("inner", &inner.frame, 0, 0);
        }
    };
    SolidFrame solid(16, 16);
    frames().onLocalVideoFrame(&solid.frame, "camera0", false);
    EXPECT_EQ(leaving.count(), 2u);  // the outer walk and the nested one
    EXPECT_EQ(staying.count(), 2u);
    EXPECT_EQ(joining.count(), 0u);

    frames().onLocalVideoFrame(&solid.frame, "camera0", false);
    EXPECT_EQ(leaving.count(), 2u);
    EXPECT_EQ(staying.count(), 3u);
    EXPECT_EQ(joining.count(), 2u);  // registered once from each of the two walks
}

} // namespace
} // namespace orvo::test
