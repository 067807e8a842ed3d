#include "room/engine/ChannelMap.h"
#include "room/ChannelContext.h"
#include "tests/engine/MediaControlsFixture.h"

#include <cstring>

namespace orvo::test {
namespace {

using VideoViewsTest = MediaControlsFixture;


TEST_F(VideoViewsTest, EachViewControlFollowsItsRulesAndCallsTheLibrariesWithItsArguments) {
    VideoCanvas canvas;
    std::strcpy(canvas.sourceId, "cam1");
    const std::vector<MediaControlRow> rows = {
        {"setupLocalVideo off", kOff, [&](OrvoEngineImpl& e) { return e.setupLocalVideo(&canvas); },
         -1, {7}, {}, {}},
        {"startPreview off named", kOff, [](OrvoEngineImpl& e) { return e.startPreview("cam1"); },
         -1, {7}, {}, {}},
        // An empty source id cannot be resolved without the media engine: no body, no report.
        {"startPreview off empty", kOff, [](OrvoEngineImpl& e) { return e.startPreview(nullptr); },
         -1, {}, {}, {}},
        {"setupRemoteVideo off", kOff,
         [](OrvoEngineImpl& e) { return e.setupRemoteVideo("s1", reinterpret_cast<view_t>(0x7)); }, -1, {7}, {}, {}},
        {"setLocalRenderMode off", kOff,
         [](OrvoEngineImpl& e) { return e.setLocalRenderMode(1, 0); }, -1, {7}, {}, {}},
        {"setRemoteRenderMode off", kOff,
         [](OrvoEngineImpl& e) { return e.setRemoteRenderMode("u1", 1, 0); }, -1, {7}, {}, {}},
        {"enableDualStreamMode off", kOff,
         [](OrvoEngineImpl& e) { return e.enableDualStreamMode(true); }, -1, {}, {}, {}},
        {"setRemoteVideoStreamType off", kOff,
         [](OrvoEngineImpl& e) { return e.setRemoteVideoStreamType("u1", 1); }, 0, {}, {}, {}},
        {"setChannelOptionA off", kOff, [](OrvoEngineImpl& e) { return e.setChannelOptionA(1); },
         -1, {}, {}, {}},

        {"startPreview multi empty", kMulti, [](OrvoEngineImpl& e) { return e.startPreview(""); },
         -1, {}, {}, {}},
        {"stopPreview multi empty", kMulti, [](OrvoEngineImpl& e) { return e.stopPreview(""); },
         -1, {}, {}, {}},

        {"setupLocalVideo", kOn, [&](OrvoEngineImpl& e) { return e.setupLocalVideo(&canvas); }, 0,
         {}, {"setupLocalVideo(cam1,0)"}, {}},
        {"setupLocalVideo null canvas", kOn,
         [](OrvoEngineImpl& e) { return e.setupLocalVideo(nullptr); }, 2, {}, {}, {}},
        {"startPreview default", kOn, [](OrvoEngineImpl& e) { return e.startPreview(nullptr); }, 0,
         {}, {"getDefaultVideoSourceId()", "enableLocalVideo(1,camera0,0)"}, {"addSource(camera0)"}},
        {"stopPreview named", kOn, [](OrvoEngineImpl& e) { return e.stopPreview("cam1"); }, 0, {},
         {"enableLocalVideo(0,cam1,0)"}, {"removeSource(cam1)"}},
        {"setupRemoteVideo", kOn, [](OrvoEngineImpl& e) { return e.setupRemoteVideo("s1", reinterpret_cast<view_t>(0x7)); },
         0, {}, {"setupRemoteVideo(s1,0x7,0)"}, {}},
        {"setupRemoteVideoWithUserID", kOn,
         [](OrvoEngineImpl& e) { return e.setupRemoteVideoWithUserID("u1", reinterpret_cast<view_t>(0x8)); }, 0, {},
         {"setupRemoteVideoWithUserID(u1,0x8,0)"}, {}},
        // Outside a joined default channel.
        {"setLocalRenderMode not joined", kOn,
         [](OrvoEngineImpl& e) { return e.setLocalRenderMode(1, 0); }, -1, {113}, {}, {}},
        {"setRemoteRenderMode no channel", kOn,
         [](OrvoEngineImpl& e) { return e.setRemoteRenderMode("u1", 1, 0); }, -1, {}, {}, {}},
        {"enableDualStreamMode", kOn,
         [](OrvoEngineImpl& e) { return e.enableDualStreamMode(true); }, 0, {},
         {"isDualStreamModeEnabled()", "enableDualStreamMode(1)"}, {}},
        {"enableDualStreamMode again", kOn,
         [](OrvoEngineImpl& e) { return e.enableDualStreamMode(true); }, 0, {},
         {"isDualStreamModeEnabled()"}, {}},
        {"setRemoteDefaultVideoStreamType", kOn,
         [](OrvoEngineImpl& e) { return e.setRemoteDefaultVideoStreamType(1); }, 0, {}, {}, {}},
        {"setChannelOptionB no channel", kOn,
         [](OrvoEngineImpl& e) { return e.setChannelOptionB(1); }, -1, {}, {}, {}},
    };
    runRows(rows);
}

// The stream types chosen before a channel exists are kept, per user (the last choice of a
// user wins) and by default, and handed to every channel made afterwards.
TEST_F(VideoViewsTest, RemoteStreamTypesReachAChannelCreatedLater) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    EXPECT_EQ(engine_->setRemoteVideoStreamType("u2", 0), 0);
    EXPECT_EQ(engine_->setRemoteVideoStreamType("u1", 1), 0);
    EXPECT_EQ(engine_->setRemoteVideoStreamType("u2", 1), 0);
    EXPECT_EQ(engine_->setRemoteVideoStreamType(nullptr, 1), 0);
    EXPECT_EQ(engine_->setRemoteDefaultVideoStreamType(1), 0);

    // What the engine's map hands a channel made now, whatever its id.
    ChannelMap& map = engine_->channelMapForTest();
    ChannelContext context;
    {
        CritScope lock(map.lock());
        map.completeContext("room1", context);
    }
    const std::map<std::string, int32_t> expected{{"", 1}, {"u1", 1}, {"u2", 1}};
    EXPECT_EQ(context.remoteVideoStreamTypes, expected);
    EXPECT_EQ(context.defaultRemoteVideoStreamType, 1);
    // A channel made later is created with them (the map is read under its lock).
    EXPECT_NE(engine_->createChannel("room1"), nullptr);
}

// A preview the media engine refuses to start answers its refusal and leaves no source with
// the keystoning manager: nothing would stop a preview that never ran.
TEST_F(VideoViewsTest, APreviewTheMediaEngineRefusesLeavesNoKeystoningSource) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    media().setResult("enableLocalVideo", 3);
    const Outcome refused = run([&] { return engine_->startPreview("cam1"); });
    EXPECT_EQ(refused.result, 3);
    EXPECT_EQ(refused.mediaCalls, (std::vector<std::string>{"enableLocalVideo(1,cam1,0)"}));
    EXPECT_EQ(refused.keystoningCalls,
              (std::vector<std::string>{"addSource(cam1)", "removeSource(cam1)"}));
}

} // namespace
} // namespace orvo::test
