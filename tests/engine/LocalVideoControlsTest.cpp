/*
 * Checks the local video controls against the calls they make on the scripted media engine and
 * keystoning library. The first test is a table of rows that runRows works through, each with a
 * state, a call, the expected result and the expected calls on either library. The other two tests
 * enter the normal state themselves and script the media engine's answers to see which of them
 * reach the caller. An empty source id is the thread through the table: it cannot be resolved
 * before initialize, is refused under multi-stream and otherwise means the default camera.
 */
#include "tests/engine/MediaControlsFixture.h"

namespace orvo::test {
namespace {

using LocalVideoControlsTest = MediaControlsFixture;


// Each local video control in the states its rules tell apart: before initialize, under
// multi-stream with an empty source id, and normally (an empty id is the default source).
TEST_F(LocalVideoControlsTest, EachControlFollowsItsRulesAndCallsTheLibrariesWithItsArguments) {
    // Left at their defaults, because the expected calls of the effect rows show only the source
    // id and the on flag, not the options.
    BeautyOptions beauty;
    VideoEffectOptions effect;
    VideoEncoderConfiguration config;
    // Chosen to differ from the record's defaults of 640, 360 and 15, so the journal text
    // "1280,720,30" proves that the caller's values were passed on.
    config.width = 1280;
    config.height = 720;
    config.fps = 30;
    // Shared by the getDeviceManager rows, which check the result and the calls but not the
    // pointer stored here; the last test does that.
    void* manager = nullptr;
    // The lists of expected calls are ordered. Enabling a source asks for its stream id, lifts the
    // mute and then enables, so enableLocalVideo(true, "cam1") gives mute flag 0 before enable
    // flag 1, and disabling gives 1 before 0. The keystoning library hears addSource or
    // removeSource to match. Muting resolves an empty id to camera0 before it calls the media
    // engine, while enableLocalVideo passes the empty id on as it came.
    const std::vector<MediaControlRow> rows = {
        // Before initialize.
        {"enableVideo off", kOff, [](OrvoEngineImpl& e) { return e.enableVideo(); }, -1, {7}, {}, {}},
        {"disableVideo off", kOff, [](OrvoEngineImpl& e) { return e.disableVideo(); }, -1, {7}, {}, {}},
        {"enableLocalVideo off", kOff,
         [](OrvoEngineImpl& e) { return e.enableLocalVideo(true, "cam1"); }, -1, {7}, {}, {}},
        {"muteLocalVideoStream off", kOff,
         [](OrvoEngineImpl& e) { return e.muteLocalVideoStream(true, "cam1"); }, -1, {7}, {}, {}},
        {"getDeviceManager off", kOff,
         [&](OrvoEngineImpl& e) { return e.getDeviceManager(1, &manager); }, -1, {7}, {}, {}},
        {"setVideoEncoderConfiguration off", kOff,
         [&](OrvoEngineImpl& e) { return e.setVideoEncoderConfiguration(&config, "cam1"); }, -1,
         {7}, {}, {}},
        // The keystoning controls need no initialize for a named source, but cannot resolve an
        // empty one without the media engine.
        {"setCameraFlipMode off named", kOff,
         [](OrvoEngineImpl& e) { return e.setCameraFlipMode(true, false, "cam1"); }, 0, {}, {},
         {"setFlipMode(cam1,1,0)"}},
        {"setCameraFlipMode off empty", kOff,
         [](OrvoEngineImpl& e) { return e.setCameraFlipMode(true, false, nullptr); }, -1, {}, {},
         {}},
        {"correctCameraKeystoning off named", kOff,
         [](OrvoEngineImpl& e) { return e.correctCameraKeystoning(1, 2, 3, 4, "cam1"); }, 0, {},
         {}, {"correctKeystoning(cam1)"}},
        {"resetCameraKeystoning off named", kOff,
         [](OrvoEngineImpl& e) { return e.resetCameraKeystoning("cam1"); }, 0, {}, {},
         {"resetKeystoning(cam1)"}},
        {"setBeautyEffectOptions off named", kOff,
         [&](OrvoEngineImpl& e) { return e.setBeautyEffectOptions(true, &beauty, "cam1"); }, 0,
         {}, {}, {"setBeautyEffectOptions(cam1,1)"}},
        {"setVideoEffectOptions off named", kOff,
         [&](OrvoEngineImpl& e) { return e.setVideoEffectOptions(false, &effect, "cam1"); }, 0,
         {}, {}, {"setVideoEffectOptions(cam1,0)"}},

        // Multi-stream: an empty source id names nothing.
        {"enableLocalVideo multi empty", kMulti,
         [](OrvoEngineImpl& e) { return e.enableLocalVideo(true, ""); }, -1, {}, {}, {}},
        {"muteLocalVideoStream multi empty", kMulti,
         [](OrvoEngineImpl& e) { return e.muteLocalVideoStream(true, nullptr); }, -1, {}, {}, {}},
        {"setCameraFlipMode multi empty", kMulti,
         [](OrvoEngineImpl& e) { return e.setCameraFlipMode(false, true, ""); }, -1, {}, {}, {}},
        {"correctCameraKeystoning multi empty", kMulti,
         [](OrvoEngineImpl& e) { return e.correctCameraKeystoning(1, 2, 3, 4, ""); }, -1, {}, {},
         {}},
        {"resetCameraKeystoning multi empty", kMulti,
         [](OrvoEngineImpl& e) { return e.resetCameraKeystoning(""); }, -1, {}, {}, {}},
        {"setBeautyEffectOptions multi empty", kMulti,
         [&](OrvoEngineImpl& e) { return e.setBeautyEffectOptions(true, &beauty, ""); }, -1, {},
         {}, {}},
        {"setVideoEncoderConfiguration multi empty", kMulti,
         [&](OrvoEngineImpl& e) { return e.setVideoEncoderConfiguration(&config, ""); }, -1, {},
         {}, {}},
        {"enableLocalVideo multi named", kMulti,
         [](OrvoEngineImpl& e) { return e.enableLocalVideo(true, "cam1"); }, 0, {},
         {"getLocalStreamId(3,cam1)", "muteLocalVideoStream(0,,cam1)",
          "enableLocalVideo(1,cam1,0)"},
         {"addSource(cam1)"}},

        // Normally.
        {"getDeviceManager audio", kOn,
         [&](OrvoEngineImpl& e) { return e.getDeviceManager(1, &manager); }, 0, {},
         {"getAudioDeviceManager()"}, {}},
        {"getDeviceManager type 3", kOn,
         [&](OrvoEngineImpl& e) { return e.getDeviceManager(3, &manager); }, -1, {}, {}, {}},
        {"getDeviceManager null address", kOn,
         [](OrvoEngineImpl& e) { return e.getDeviceManager(2, nullptr); }, -1, {}, {}, {}},
        {"enableVideo", kOn, [](OrvoEngineImpl& e) { return e.enableVideo(); }, 0, {},
         {"enableVideo()"}, {}},
        {"disableVideo", kOn, [](OrvoEngineImpl& e) { return e.disableVideo(); }, 0, {},
         {"disableVideo()"}, {}},
        // The body does not resolve the empty id; the keystoning manager hears the default.
        {"enableLocalVideo default", kOn,
         [](OrvoEngineImpl& e) { return e.enableLocalVideo(true, nullptr); }, 0, {},
         {"getDefaultVideoSourceId()", "getLocalStreamId(3,)", "muteLocalVideoStream(0,,)",
          "enableLocalVideo(1,,0)"},
         {"addSource(camera0)"}},
        {"enableLocalVideo off named", kOn,
         [](OrvoEngineImpl& e) { return e.enableLocalVideo(false, "cam1"); }, 0, {},
         {"getLocalStreamId(3,cam1)", "muteLocalVideoStream(1,,cam1)",
          "enableLocalVideo(0,cam1,0)"},
         {"removeSource(cam1)"}},
        {"muteLocalVideoStream default", kOn,
         [](OrvoEngineImpl& e) { return e.muteLocalVideoStream(true, ""); }, 0, {},
         {"getDefaultVideoSourceId()", "getLocalStreamId(3,camera0)",
          "muteLocalVideoStream(1,,camera0)"},
         {}},
        {"setCameraFlipMode default", kOn,
         [](OrvoEngineImpl& e) { return e.setCameraFlipMode(true, false, nullptr); }, 0, {},
         {"getDefaultVideoSourceId()"}, {"setFlipMode(camera0,1,0)"}},
        {"resetCameraKeystoning default", kOn,
         [](OrvoEngineImpl& e) { return e.resetCameraKeystoning(nullptr); }, 0, {},
         {"getDefaultVideoSourceId()"}, {"resetKeystoning(camera0)"}},
        {"setBeautyEffectOptions null options", kOn,
         [](OrvoEngineImpl& e) { return e.setBeautyEffectOptions(true, nullptr, "cam1"); }, 2,
         {}, {}, {}},
        {"setVideoEffectOptions null options", kOn,
         [](OrvoEngineImpl& e) { return e.setVideoEffectOptions(true, nullptr, "cam1"); }, 2, {},
         {}, {}},
        {"setVideoEncoderConfiguration", kOn,
         [&](OrvoEngineImpl& e) { return e.setVideoEncoderConfiguration(&config, nullptr); }, 0,
         {}, {"getDefaultVideoSourceId()", "setVideoEncoderConfiguration(1280,720,30,camera0)",
              "getLocalStreamId(3,camera0)"},
         {}},
        {"setVideoEncoderConfiguration null record", kOn,
         [](OrvoEngineImpl& e) { return e.setVideoEncoderConfiguration(nullptr, "cam1"); }, 2,
         {}, {}, {}},
    };
    // The lambdas refer to the option records, the configuration and the manager pointer above, so
    // the rows have to run while these are in scope.
    runRows(rows);
}

// The answers of the media engine and the keystoning manager reach the application where the
// rules say, and the posted controls answer 0 whatever their body met.
TEST_F(LocalVideoControlsTest, AnswersOfTheLibrariesAreReturnedOnlyWhereTheRulesSay) {
    // A fatal assertion inside enter would only leave enter itself; the wrapper ends the test as
    // well, so nothing below runs in the wrong state.
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    // Three different non-zero answers, so that a value coming through can be traced to the call
    // that gave it. Only the 5 of enableVideo is expected back; the 6 and the 9 are hidden behind
    // 0.
    media().setResult("enableVideo", 5);
    media().setResult("disableVideo", 6);
    media().setResult("enableLocalVideo", 9);
    EXPECT_EQ(engine_->enableVideo(), 5);
    EXPECT_EQ(engine_->disableVideo(), 0);
    EXPECT_EQ(engine_->enableLocalVideo(true, "cam1"), 0);

    // A refused encoder setting tells no channel: the stream id is never asked for.
    media().setResult("setVideoEncoderConfiguration", -1);
    // With a stream id on offer, a lookup after the refusal would show up as an extra entry in the
    // journal.
    media().setLocalStreamId("s1");
    VideoEncoderConfiguration config;
    // run gives back the result together with the media engine calls the lambda caused. The caller
    // still gets 0 although the media engine answered -1, and the list ends at the refused call,
    // whose 640, 360 and 15 are the record's defaults.
    const Outcome refused = run([&] { return engine_->setVideoEncoderConfiguration(&config, "c"); });
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(refused.mediaCalls,
              (std::vector<std::string>{"setVideoEncoderConfiguration(640,360,15,c)"}));

    // A published stream asks for its channel (none of that id exists here).
    media().setChannelOfStream("s1", "room9");
    // The stream id is now "s1", so getChannelIdOfStream appears between the lookup and the mute;
    // in the table above the id was empty and that question was not asked. The mute still reaches
    // the media engine, now with the stream id filled in.
    const Outcome muted = run([&] { return engine_->muteLocalVideoStream(true, "cam1"); });
    EXPECT_EQ(muted.mediaCalls,
              (std::vector<std::string>{"getLocalStreamId(3,cam1)", "getChannelIdOfStream(s1)",
                                        "muteLocalVideoStream(1,s1,cam1)"}));
}

// A media engine without devices of a kind hands out no manager of that kind: the call fails
// instead of answering 0 with a null manager.
TEST_F(LocalVideoControlsTest, AMediaEngineWithoutADeviceManagerFailsTheCall) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    // Types 1 and 2 are the two kinds that lead to a manager, audio and video; the table above
    // shows type 3 refused without any media engine call.
    const struct {
        int type;
        const char* method;
    } rows[] = {{1, "getAudioDeviceManager"}, {2, "getVideoDeviceManager"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        // Starts as a non-null value, its own address, so the null found after the failed call
        // must have been written by getDeviceManager and is not just left over.
        void* manager = &manager;
        media().setResult(row.method, -1);
        EXPECT_EQ(engine_->getDeviceManager(row.type, &manager), -1);
        EXPECT_EQ(manager, nullptr);
        // Puts the scripted answer back to success, so the same call on the same engine now yields
        // a manager; the failure before it came from the media engine's answer alone.
        media().setResult(row.method, 0);
        EXPECT_EQ(engine_->getDeviceManager(row.type, &manager), 0);
        EXPECT_NE(manager, nullptr);
    }
}

} // namespace
} // namespace orvo::test
