#include "tests/engine/MediaControlsFixture.h"
#include "tests/engine/RecordingFrameObservers.h"

#include <atomic>
#include <thread>

namespace orvo::test {
namespace {

using FrameObserverChurnTest = MediaControlsFixture;

// Local and remote video and local audio flow on three media threads while an application
// thread registers and unregisters observers and observers do the same from inside their
// calls; every list stays whole (no lost or doubled walk, no race under ThreadSanitizer) and
// the observers keep receiving frames throughout.
TEST_F(FrameObserverChurnTest, ObserversComeAndGoFromInsideAndOutsideCallbacksWhileFramesFlow) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    RecordingFrameObserver steady, inside, outside, rgb;
    for (RecordingFrameObserver* observer : {&steady, &inside, &outside, &rgb})
        observer->setKeepLimit(0);
    std::atomic<int> flips{0};
    // Each call moves `inside` between the lists, re-registering itself.
    inside.during = [&] {
        const bool odd = flips.fetch_add(1) % 2 != 0;
        engine_->unRegisterVideoFrameObserver(&inside);
        engine_->registerVideoFrameObserver(&inside, odd);
        engine_->unRegisterPacketObserver(&inside);
        engine_->registerPacketObserver(&inside, !odd);
        engine_->unRegisterAudioFrameObserver(&inside);
        engine_->registerAudioFrameObserver(&inside);
    };
    engine_->registerVideoFrameObserver(&steady, false);
    engine_->registerAudioFrameObserver(&steady);
    engine_->registerVideoFrameObserver(&inside, false);
    engine_->registerAudioFrameObserver(&inside);

    FrameStreamSpec local;
    local.framesPerSecond = 200;
    local.width = 64;
    local.height = 48;
    FrameStreamSpec remote = local;
    remote.kind = FrameStreamKind::kRemoteVideo;
    remote.channelId = "room1";
    remote.uid = "u2";
    FrameStreamSpec audio;
    audio.kind = FrameStreamKind::kLocalAudio;
    std::vector<int> streams;
    for (const FrameStreamSpec& spec : {local, remote, audio})
        streams.push_back(media().startFrames(spec));

    std::atomic<bool> stop{false};
    std::thread application([&] {
        for (int round = 0; !stop.load(); ++round) {
            engine_->registerVideoFrameObserver(&outside, round % 2 == 0);
            engine_->registerPacketObserver(&rgb, true);
            engine_->registerAudioFrameObserver(&outside);
            std::this_thread::yield();
            engine_->unRegisterVideoFrameObserver(&outside);
            engine_->unRegisterPacketObserver(&rgb);
            engine_->unRegisterAudioFrameObserver(&outside);
        }
    });
    const size_t steadyStart = steady.count();
    EXPECT_TRUE(waitUntil([&] {
        return steady.count() > steadyStart + 60 && inside.count() > 60 && flips.load() > 60;
    }));
    stop = true;
    application.join();
    for (int handle : streams)
        EXPECT_TRUE(media().stopStream(handle));
    engine_->unRegisterAllVideoFrameObservers();
    engine_->unRegisterAllAudioFrameObservers();
    engine_->unRegisterAllPacketObservers();

    // After the churn the lists hold what the last changes left: `inside` once per list.
    const size_t insideBefore = inside.count();
    engine_->registerVideoFrameObserver(&inside, false);
    std::vector<uint8_t> planes(16 * 16 * 3 / 2, 128);
    VideoFrame frame;
    frame.width = frame.height = frame.yStride = 16;
    frame.uStride = frame.vStride = 8;
    frame.yBuffer = planes.data();
    frame.uBuffer = planes.data() + 256;
    frame.vBuffer = planes.data() + 320;
    inside.during = nullptr;
    EXPECT_EQ(engine_->pushFrame("ext", &frame, 0, 0), 0);
    EXPECT_EQ(inside.count(), insideBefore + 1);
}

} // namespace
} // namespace orvo::test
