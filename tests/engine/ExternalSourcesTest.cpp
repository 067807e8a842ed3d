/*
 * Drives the engine's external video and audio calls through one table of rows that runRows works
 * through. Each row names an engine state and a call, then gives the expected result and the lists
 * of calls expected at the media engine and at the keystoning library. Rows before initialize
 * expect a refusal and no library call. Rows after it expect either the exact text of the
 * forwarded call or, for a bad argument, empty lists.
 */
#include "tests/engine/MediaControlsFixture.h"

#include <sstream>

namespace orvo::test {
namespace {

using ExternalSourcesTest = MediaControlsFixture;


// Stack addresses change from run to run, so an expected call that contains one has to be built at
// run time; the text must match what the journal writes for the same pointer.
std::string pointerText(const void* pointer) {
    std::ostringstream text;
    text << pointer;
    return text.str();
}

TEST_F(ExternalSourcesTest, EachSourceOperationFollowsItsRulesAndCallsTheMediaEngine) {
    // A 16x16 I420 picture: 256 luma bytes and two chroma planes halved both ways, 8x8 or 64 bytes
    // each. The strides below equal the plane widths, so the rows carry no padding.
    uint8_t y[16 * 16] = {};
    uint8_t u[8 * 8] = {};
    uint8_t v[8 * 8] = {};
    VideoFrame frame;
    frame.width = 16;
    frame.height = 16;
    frame.yStride = 16;
    frame.uStride = 8;
    frame.vStride = 8;
    frame.yBuffer = y;
    frame.uBuffer = u;
    frame.vBuffer = v;
    // Only the addresses of these two matter: they stand for the sample buffer and the format
    // record, and the test never reads them.
    int samples = 0;
    int format = 0;
    // Uses the same two addresses that the pushAudioFrame row passes, so a match shows that the
    // engine hands both pointers on unchanged, together with the 3.
    const std::string pushed = "pushAudioFrame(" + pointerText(&samples) + "," +
                               pointerText(&format) + ",3)";
    // Refusals differ by call: before initialize pushFrame answers 7 where the others answer -1,
    // and once on, a null frame or an unsupported rate or channel count gives 2 while null audio
    // pointers give -1.
    const std::vector<MediaControlRow> rows = {
        {"addExternalVideoSource off", kOff,
         [](OrvoEngineImpl& e) { return e.addExternalVideoSource("x1"); }, -1, {7}, {}, {}},
        {"pushFrame off", kOff,
         [&](OrvoEngineImpl& e) { return e.pushFrame("x1", &frame, 0, 0); }, 7, {7}, {}, {}},
        {"setExternalAudioSource off", kOff,
         [](OrvoEngineImpl& e) { return e.setExternalAudioSource(48000, 1); }, -1, {7}, {}, {}},
        {"pullAudioFrame off", kOff,
         [&](OrvoEngineImpl& e) { return e.pullAudioFrame(&samples, &format); }, -1, {7}, {}, {}},
        {"setPlaybackAudioFrameParameters off", kOff,
         [](OrvoEngineImpl& e) { return e.setPlaybackAudioFrameParameters(48000, 1, 480); }, -1,
         {7}, {}, {}},

        {"addExternalVideoSource", kOn,
         [](OrvoEngineImpl& e) { return e.addExternalVideoSource("x1"); }, 0, {},
         {"addExternalVideoSource(x1)"}, {}},
        {"deleteExternalVideoSource null", kOn,
         [](OrvoEngineImpl& e) { return e.deleteExternalVideoSource(nullptr); }, 0, {},
         {"deleteExternalVideoSource()"}, {}},
        // Without a joined default channel the frame reaches the observers only.
        {"pushFrame", kOn, [&](OrvoEngineImpl& e) { return e.pushFrame("x1", &frame, 1, 2); }, 0,
         {}, {}, {"processFrame(x1)"}},
        {"pushFrame null frame", kOn,
         [](OrvoEngineImpl& e) { return e.pushFrame("x1", nullptr, 1, 2); }, 2, {}, {}, {}},
        {"setExternalAudioSource odd rate", kOn,
         [](OrvoEngineImpl& e) { return e.setExternalAudioSource(22050, 1); }, 2, {}, {}, {}},
        {"setExternalAudioSource three channels", kOn,
         [](OrvoEngineImpl& e) { return e.setExternalAudioSource(48000, 3); }, 2, {}, {}, {}},
        {"setExternalAudioSource", kOn,
         [](OrvoEngineImpl& e) { return e.setExternalAudioSource(44100, 2); }, 0, {},
         {"setExternalAudioSource(44100,2)"}, {}},
        {"setExternalAudioSink", kOn,
         [](OrvoEngineImpl& e) { return e.setExternalAudioSink(8000, 1); }, 0, {},
         {"setExternalAudioSink(8000,1)"}, {}},
        {"pushAudioFrame", kOn,
         [&](OrvoEngineImpl& e) { return e.pushAudioFrame(&samples, &format, 3); }, 0, {},
         {pushed}, {}},
        {"pushAudioFrame null", kOn,
         [&](OrvoEngineImpl& e) { return e.pushAudioFrame(nullptr, &format, 3); }, -1, {}, {}, {}},
        {"pullAudioFrame null", kOn,
         [&](OrvoEngineImpl& e) { return e.pullAudioFrame(&samples, nullptr); }, -1, {}, {}, {}},
        {"setRecordingAudioFrameParameters", kOn,
         [](OrvoEngineImpl& e) { return e.setRecordingAudioFrameParameters(16000, 1, 160); }, 0,
         {}, {"setRecordingAudioFrameParameters(16000,1,160)"}, {}},
    };
    // The lambdas run only now and hold the frame, samples and format by reference, so those
    // locals have to stay in this scope.
    runRows(rows);
}

} // namespace
} // namespace orvo::test
