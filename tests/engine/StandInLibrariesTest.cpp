#include "platform/avcore/IAudioFader.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/warpkit/IAntiKeystoningMgr.h"
#include "platform/warpkit/KeystoningExports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvo {
namespace {

// A gain of 2 doubles 1000 to 2000, while 32000 would give 64000 and stops at 32767, the 16-bit
// limit. The frame size is 2 samples x 2 bytes x 2 channels = 8 bytes.
TEST(StandInLibrariesTest, FaderScalesSixteenBitSamplesAndReportsTheSize) {
    IAudioFader* fader = create_audio_fader(true, false);
    ASSERT_NE(fader, nullptr);
    std::vector<int16_t> samples = {1000, -1000, 32000, -32000};
    AudioFrame frame;
    frame.samples = 2;
    frame.channels = 2;
    frame.bytesPerSample = 2;
    frame.buffer = samples.data();
    fader->setGain(2.0f);
    fader->process(&frame);
    EXPECT_EQ(samples, (std::vector<int16_t>{2000, -2000, 32767, -32768}));
    EXPECT_EQ(fader->frameSize(&frame), frame.samples * frame.bytesPerSample * frame.channels);
    delete_audio_fader(fader);
    delete_audio_fader(nullptr);
}

TEST(StandInLibrariesTest, OneMediaEngineAtATimeAndScriptedFailures) {
    MediaEngineScript::instance().reset();
    IMediaEngine* first = createMediaEngine("", "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(createMediaEngine("", ""), nullptr);
    destroyMediaEngine();
    // The scripted failure is used up by one creation: the next call gives null and the one after
    // it succeeds.
    MediaEngineScript::instance().failCreations(1);
    EXPECT_EQ(createMediaEngine("", ""), nullptr);
    IMediaEngine* again = createMediaEngine("", "");
    EXPECT_NE(again, nullptr);
    destroyMediaEngine();
}

TEST(StandInLibrariesTest, VerticalFlipTurnsThePlanesUpsideDown) {
    IAntiKeystoningMgr* manager = CreateAntiKeystoningMgr();
    ASSERT_NE(manager, nullptr);
    std::vector<uint8_t> y = {1, 1, 2, 2, 3, 3, 4, 4};  // 2 x 4
    std::vector<uint8_t> u = {5, 6};
    std::vector<uint8_t> v = {7, 8};
    VideoFrame frame;
    frame.width = 2;
    frame.height = 4;
    frame.yStride = 2;
    frame.uStride = 1;
    frame.vStride = 1;
    frame.yBuffer = y.data();
    frame.uBuffer = u.data();
    frame.vBuffer = v.data();
    // Before a flip mode is set for this source, processing leaves the planes as they were.
    manager->processFrame("camera0", &frame);
    EXPECT_EQ(y, (std::vector<uint8_t>{1, 1, 2, 2, 3, 3, 4, 4}));
    EXPECT_EQ(manager->setFlipMode("camera0", false, true), 0);
    manager->processFrame("camera0", &frame);
    // Whole rows change places: the four luma rows of two bytes reverse their order, and the two
    // chroma rows of one byte swap.
    EXPECT_EQ(y, (std::vector<uint8_t>{4, 4, 3, 3, 2, 2, 1, 1}));
    EXPECT_EQ(u, (std::vector<uint8_t>{6, 5}));
    EXPECT_EQ(v, (std::vector<uint8_t>{8, 7}));
    DeleteAntiKeystoningMgr(manager);
}

} // namespace
} // namespace orvo
