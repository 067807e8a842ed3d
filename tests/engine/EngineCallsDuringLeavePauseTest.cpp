#include "include/OrvoBase.h"
#include "room/channel/LeaveSequence.h"
#include "tests/engine/EngineRoomFixture.h"
#include "tests/engine/SolidI420Frame.h"
#include "tests/support/TextOccurrences.h"

#include <functional>

namespace orvo::test {

// The engine calls that depend on whether the default channel is in its room, made on the
// engine thread (as from a callback) while that channel pauses in its leave: the channel is out
// of the room for them, as it is for the channel's own calls. Joined, they answer as joined.
TEST_F(EngineRoomFixture, EngineCallsFindADefaultChannelInItsLeavesPauseOutOfTheRoom) {
    SolidI420Frame pushed(64, 48, 80, 90, 100);
    struct Answer {
        int result;
        bool acts;  // reaches the media engine
    };
    const struct {
        const char* name;
        std::function<int(IOrvoEngine&)> call;
        const char* mediaCall;  // what the call asks of the media engine when it acts
        Answer joined;
        Answer paused;
        const char* pausedError;  // the report of the answer in the pause, if any
    } rows[] = {
        {"setLocalRenderMode: refused outside the room",
         [](IOrvoEngine& e) { return e.setLocalRenderMode(1, 0); }, "setLocalRenderMode",
         {0, true}, {-1, false}, "onError 113 "},
        {"startPreview: works outside the room",
         [](IOrvoEngine& e) { return e.startPreview("camera0"); }, "enableLocalVideo",
         {-1, false}, {0, true}, nullptr},
        {"stopPreview: works outside the room",
         [](IOrvoEngine& e) { return e.stopPreview("camera0"); }, "enableLocalVideo",
         {-1, false}, {0, true}, nullptr},
        {"pushFrame: reaches the media engine only in the room",
         [&pushed](IOrvoEngine& e) { return e.pushFrame("camera0", &pushed.frame, 0, 0); },
         "pushVideoFrame", {0, true}, {0, false}, nullptr},
    };
    engine_->setChannelTimeForTest(&channelTime);
    ASSERT_NO_FATAL_FAILURE(joinRoomServerQuietly("127.0.0.137", "room1", "u1"));
    auto onEngineThread = [this](const std::function<int(IOrvoEngine&)>& call) {
        return engine_->Invoke([&] { return call(*engine_); });
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = media().journal().count(row.mediaCall);
        EXPECT_EQ(onEngineThread(row.call), row.joined.result);
        EXPECT_EQ(media().journal().count(row.mediaCall), before + row.joined.acts);
    }

    // The profile cannot change in the room, and can once the channel is out of it.
    EXPECT_EQ(onEngineThread([](IOrvoEngine& e) { return e.setChannelProfile(1); }), 1);
    EXPECT_EQ(recorder.count("onError 1 "), 1u);

    ASSERT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(waitUntil([&] {
        return occurrences(printedText(), ": leaveRoom ") == 1 &&
               channelTime.delayedWaiting() >= 1;
    }));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = media().journal().count(row.mediaCall);
        const size_t errorsBefore = row.pausedError ? recorder.count(row.pausedError) : 0;
        EXPECT_EQ(onEngineThread(row.call), row.paused.result);
        EXPECT_EQ(media().journal().count(row.mediaCall), before + row.paused.acts);
        if (row.pausedError) {
            EXPECT_TRUE(recorder.waitFor(row.pausedError, errorsBefore + 1));
        }
    }
    EXPECT_EQ(onEngineThread([](IOrvoEngine& e) { return e.setChannelProfile(1); }), 0);
    channelTime.advance(LeaveSequence::kLeavePauseMs);
    ASSERT_TRUE(recorder.waitFor("onLeaveChannel"));
    EXPECT_EQ(recorder.count("onError 1 "), 1u);
}

} // namespace orvo::test
