/*
 * Checks the audio controls of the engine against a media engine double: what each control
 * answers, which media engine calls it makes and what becomes of the samples. The first test runs
 * a table of single calls through the fixture; the others drive the engine directly and read the
 * outcome from log lines, recorded calls or frame buffers. A stage's fader is made by its first
 * successful volume call and kept, so several expectations depend on the order of the calls.
 */
#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/IMediaFrameObserver.h"
#include "tests/engine/MediaControlsFixture.h"
#include "tests/support/LogLineRecorder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::test {
namespace {

using AudioControlsTest = MediaControlsFixture;


// Each row names a state, a call, its expected answer and the media engine calls it has to cause.
// In kOff the controls that answer a number give -1 and reach no media engine call, while
// isLocalAudioMuted reports muted. The remote controls also give -1 in kOn as long as there is no
// channel. enablePPAPI returns nothing, so its lambda supplies the 0.
TEST_F(AudioControlsTest, EachAudioControlFollowsItsRulesAndCallsTheMediaEngineWithItsArguments) {
    const std::vector<MediaControlRow> rows = {
        {"enableAudio off", kOff, [](OrvoEngineImpl& e) { return e.enableAudio(); }, -1, {7}, {}, {}},
        {"disableAudio off", kOff, [](OrvoEngineImpl& e) { return e.disableAudio(); }, -1, {7}, {}, {}},
        {"enableLocalAudio off", kOff, [](OrvoEngineImpl& e) { return e.enableLocalAudio(true); },
         -1, {7}, {}, {}},
        {"muteLocalAudioStream off", kOff,
         [](OrvoEngineImpl& e) { return e.muteLocalAudioStream(true); }, -1, {7}, {}, {}},
        {"isLocalAudioMuted off", kOff,
         [](OrvoEngineImpl& e) { return e.isLocalAudioMuted() ? 1 : 0; }, 1, {}, {}, {}},
        {"muteAllRemoteAudioStreams off", kOff,
         [](OrvoEngineImpl& e) { return e.muteAllRemoteAudioStreams(true); }, -1, {7}, {}, {}},
        {"muteRemoteVideoStream off", kOff,
         [](OrvoEngineImpl& e) { return e.muteRemoteVideoStream("u1", true); }, -1, {7}, {}, {}},
        {"enablePPAPI off", kOff, [](OrvoEngineImpl& e) { e.enablePPAPI(true); return 0; }, 0,
         {7}, {}, {}},
        {"adjustRecordingSignalVolume off", kOff,
         [](OrvoEngineImpl& e) { return e.adjustRecordingSignalVolume(100); }, -1, {7}, {}, {}},
        {"adjustPlaybackSignalVolume off", kOff,
         [](OrvoEngineImpl& e) { return e.adjustPlaybackSignalVolume(100); }, -1, {7}, {}, {}},
        {"adjustUserPlaybackSignalVolume off", kOff,
         [](OrvoEngineImpl& e) { return e.adjustUserPlaybackSignalVolume("u1", 50); }, -1, {7},
         {}, {}},

        {"enableAudio", kOn, [](OrvoEngineImpl& e) { return e.enableAudio(); }, 0, {},
         {"enableAudio()"}, {}},
        // The microphone is switched off (and its stream muted) before the module goes.
        {"disableAudio", kOn, [](OrvoEngineImpl& e) { return e.disableAudio(); }, 0, {},
         {"enableLocalAudio(0)", "getLocalAudioStreamId()", "muteLocalAudioStream(1)",
          "disableAudio()"},
         {}},
        {"enableLocalAudio", kOn, [](OrvoEngineImpl& e) { return e.enableLocalAudio(true); }, 0,
         {}, {"enableLocalAudio(1)", "getLocalAudioStreamId()", "muteLocalAudioStream(0)"}, {}},
        {"muteLocalAudioStream", kOn,
         [](OrvoEngineImpl& e) { return e.muteLocalAudioStream(true); }, 0, {},
         {"getLocalAudioStreamId()", "muteLocalAudioStream(1)"}, {}},
        {"isLocalAudioMuted", kOn, [](OrvoEngineImpl& e) { return e.isLocalAudioMuted() ? 1 : 0; },
         1, {}, {"isLocalAudioMuted()"}, {}},
        {"muteAllRemoteAudioStreams no channel", kOn,
         [](OrvoEngineImpl& e) { return e.muteAllRemoteAudioStreams(true); }, -1, {}, {}, {}},
        {"muteRemoteAudioStream no channel", kOn,
         [](OrvoEngineImpl& e) { return e.muteRemoteAudioStream("u1", true); }, -1, {}, {}, {}},
        {"muteAllRemoteVideoStreams no channel", kOn,
         [](OrvoEngineImpl& e) { return e.muteAllRemoteVideoStreams(true); }, -1, {}, {}, {}},
        {"muteRemoteVideoByStream no channel", kOn,
         [](OrvoEngineImpl& e) { return e.muteRemoteVideoByStream("s1", true); }, -1, {}, {}, {}},
        {"adjustUserPlaybackSignalVolume no channel", kOn,
         [](OrvoEngineImpl& e) { return e.adjustUserPlaybackSignalVolume("u1", 50); }, -1, {}, {},
         {}},
        {"enablePPAPI", kOn, [](OrvoEngineImpl& e) { e.enablePPAPI(true); return 0; }, 0, {},
         {"enablePPAPI(1)"}, {}},
        // The first volume makes the stage's fader, later ones reuse it.
        {"adjustRecordingSignalVolume first", kOn,
         [](OrvoEngineImpl& e) { return e.adjustRecordingSignalVolume(150); }, 0, {},
         {"create_audio_fader(1,0)"}, {}},
        {"adjustRecordingSignalVolume again", kOn,
         [](OrvoEngineImpl& e) { return e.adjustRecordingSignalVolume(50); }, 0, {}, {}, {}},
        {"adjustPlaybackSignalVolume first", kOn,
         [](OrvoEngineImpl& e) { return e.adjustPlaybackSignalVolume(250); }, 0, {},
         {"create_audio_fader(1,0)"}, {}},
    };
    // The rows have to run in the order written: "adjustRecordingSignalVolume again" expects no
    // create_audio_fader because the row before it already made that fader.
    runRows(rows);
}

// The audio module's switch reaches every channel, not only the default channel: each holds
// back its remote audio while the module is off and lets it through once it is on again.
TEST_F(AudioControlsTest, TheAudioModuleSwitchReachesTheRemoteAudioOfEveryChannel) {
    // A fatal assertion inside enter() would leave just that function; the wrapper ends the test
    // as well, before it uses an engine that is not in the state.
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    IOrvoChannel* first = engine_->createChannel("roomA");
    IOrvoChannel* second = engine_->createChannel("roomB");
    ASSERT_TRUE(first && second);
    LogLineRecorder log;
    EXPECT_EQ(engine_->disableAudio(), 0);
    EXPECT_EQ(engine_->enableAudio(), 0);
    std::vector<std::string> mutes;
    // Each line is cut down to its part from "mute=" on, which leaves the switch and the channel.
    // disableAudio() has to mute both rooms before enableAudio() opens them again, and within each
    // switch roomA comes before roomB.
    for (const LogLineRecorder::Line& line :
         log.linesWith("[invoke] OrvoChannelImpl::muteAllRemoteAudioStreams, "))
        mutes.push_back(line.text.substr(line.text.find("mute=")));
    EXPECT_EQ(mutes, (std::vector<std::string>{"mute=1 cid:roomA uid:", "mute=1 cid:roomB uid:",
                                               "mute=0 cid:roomA uid:", "mute=0 cid:roomB uid:"}));
    EXPECT_EQ(first->release(), 0);
    EXPECT_EQ(second->release(), 0);
}

// Covers two refusals. After a refused enableLocalAudio(1) the calls getLocalAudioStreamId() and
// muteLocalAudioStream(0), which follow it in the table's success row, must not be made, so the
// stream's mute state is left alone. A refused enableAudio() comes back as -1 and not as the media
// engine's own 1.
TEST_F(AudioControlsTest, AMicrophoneTheMediaEngineRefusesKeepsItsMuteState) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    media().setResult("enableLocalAudio", 3);
    media().setResult("enableAudio", 1);
    EXPECT_EQ(run([&] { return engine_->enableLocalAudio(true); }).mediaCalls,
              (std::vector<std::string>{"enableLocalAudio(1)"}));
    EXPECT_EQ(engine_->enableAudio(), -1);
}

// One 10 ms block of 1000s through the recording and the playout paths of the media engine,
// after a volume of each row: the volume is clamped into 0 to 400 and applied as volume / 100.
TEST_F(AudioControlsTest, SignalVolumesAreClampedAndAppliedByTheFadersToTheFrames) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    // Volume 250 gives 1000 * 250 / 100 = 2500. The outer rows show the clamp: -20 counts as 0 and
    // silences the block, and 1000 counts as 400 and gives 4000.
    const struct {
        int volume;
        int16_t sample;
    } rows[] = {{-20, 0}, {0, 0}, {50, 500}, {100, 1000}, {250, 2500}, {400, 4000}, {1000, 4000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.volume);
        ASSERT_EQ(engine_->adjustRecordingSignalVolume(row.volume), 0);
        ASSERT_EQ(engine_->adjustPlaybackSignalVolume(row.volume), 0);
        for (bool playout : {false, true}) {
            // Filled afresh for each pass because the faders change the buffer in place. With a
            // shared one, volume 50 would leave 500 after recording and 250 after playout.
            std::vector<int16_t> samples(480, 1000);
            AudioFrame frame;
            frame.samples = 480;
            frame.samplesPerSec = 48000;
            frame.buffer = samples.data();
            if (playout)
                media().observer()->onPlayoutAudioFrame(&frame);
            else
                media().frameObserver()->onLocalAudioFrame(&frame);
            // First and last sample must agree, so a new volume holds for the whole block at once;
            // a ramp from the previous row's volume would show here.
            EXPECT_EQ(samples.front(), row.sample);
            EXPECT_EQ(samples.back(), row.sample);
        }
    }
    EXPECT_EQ(media().liveFaders(), 2);  // one per stage, made once
}

// A media engine that makes no fader: the volume call answers -1 and the frames pass as they
// came; the next volume call makes one.
TEST_F(AudioControlsTest, AFaderTheMediaEngineDoesNotMakeGivesMinusOneAndFramesPassUnchanged) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    // One failure for each of the two volume calls below.
    media().failFaderCreations(2);
    EXPECT_EQ(engine_->adjustRecordingSignalVolume(200), -1);
    EXPECT_EQ(engine_->adjustPlaybackSignalVolume(200), -1);
    // The playback gain is accepted although the playback volume was just refused, so it does not
    // depend on that call having succeeded.
    EXPECT_EQ(engine_->setPlaybackFaderGain(2.0f), 0);
    std::vector<int16_t> samples(480, 1000);
    AudioFrame frame;
    frame.samples = 480;
    frame.buffer = samples.data();
    // The same buffer goes through all three passes, so each expectation builds on the one before:
    // 1000 stays 1000 because recording has no fader.
    media().frameObserver()->onLocalAudioFrame(&frame);
    EXPECT_EQ(samples.front(), 1000);
    media().observer()->onPlayoutAudioFrame(&frame);
    // Doubled once, by the gain of 2.0. Had the refused volume of 200 been applied as well, this
    // would be 4000.
    EXPECT_EQ(samples.front(), 2000);
    // The earlier failure is not remembered: this call gets its fader, and the next recording pass
    // turns 2000 into 4000.
    EXPECT_EQ(engine_->adjustRecordingSignalVolume(200), 0);
    media().frameObserver()->onLocalAudioFrame(&frame);
    EXPECT_EQ(samples.front(), 4000);
}

} // namespace
} // namespace orvo::test
