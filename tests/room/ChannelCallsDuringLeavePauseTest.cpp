#include "tests/room/StreamChannelFixture.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace orvo;
using namespace orvo::test;

namespace {

class ChannelCallsDuringLeavePauseTest : public StreamChannelFixture {
protected:
    // What the call answers on the engine thread and how many onError(113) it brings.
    struct Answer {
        int result;
        size_t notJoinedErrors;
    };

    Answer answerOnEngine(const std::function<int(OrvoChannelImpl&)>& call) {
        const size_t errorsBefore = handler.count("onError 113 ");
        int result = -2;
        onEngine([&] { result = call(*channel); });
        drain();
        return {result, handler.count("onError 113 ") - errorsBefore};
    }
};

} // namespace

// A call that waits for the engine thread, made there while the channel pauses in its leave,
// would be queued behind the tail and run out of the room after 0 was returned. It answers at
// the call as the channel out of the room answers it (result and error reports alike), and
// nothing of it reaches the server or the media engine, also once the tail ran. A room call
// that does not wait refuses there alike, instead of sending after "leaveRoom".
TEST_F(ChannelCallsDuringLeavePauseTest, EachCallAnswersAsOutOfTheRoomAndSendsNothing) {
    const struct {
        const char* name;
        std::function<int(OrvoChannelImpl&)> call;
        Answer outOfTheRoom;
    } rows[] = {
        {"joinOtherChannel",
         [](OrvoChannelImpl& c) { return c.joinOtherChannel("room2", R"({"k":1})"); },
         {113, 1}},
        {"leaveOtherChannel", [](OrvoChannelImpl& c) { return c.leaveOtherChannel(""); },
         {113, 1}},
        {"sendSassMsg2Server",
         [](OrvoChannelImpl& c) { return c.sendSassMsg2Server("hello", R"({"a":2})"); },
         {113, 1}},
        {"setAVFileFromLibraryToID",
         [](OrvoChannelImpl& c) {
             return c.setAVFileFromLibraryToID("a/song.mp3", R"(["u7"])", "u1");
         },
         {113, 1}},
        {"playAVFileFromLibrary",
         [](OrvoChannelImpl& c) { return c.playAVFileFromLibrary("a/song.mp3", "{}"); },
         {113, 1}},
        {"unplayAVFileFromLibrary",
         [](OrvoChannelImpl& c) { return c.unplayAVFileFromLibrary("a/song.mp3"); }, {113, 1}},
        {"seekAVFileFromLibrary: 0 after the report",
         [](OrvoChannelImpl& c) { return c.seekAVFileFromLibrary("a/song.mp3", 10); }, {0, 1}},
        {"pauseAVFileFromLibrary: 0 after the report",
         [](OrvoChannelImpl& c) { return c.pauseAVFileFromLibrary("a/song.mp3", true); },
         {0, 1}},
        {"startPlayMovie",
         [](OrvoChannelImpl& c) { return c.startPlayMovie("m.mp4", false, false, true, ""); },
         {-1, 1}},
        {"stopPlayMovie", [](OrvoChannelImpl& c) { return c.stopPlayMovie("m.mp4"); }, {-1, 1}},
        {"setProperty: sent from the caller's thread, not waited for",
         [](OrvoChannelImpl& c) { return c.setProperty("p1", "", R"({"a":1})"); }, {113, 1}},
        {"muteLocalVideoStream: posted, not waited for",
         [](OrvoChannelImpl& c) { return c.muteLocalVideoStream(true, "cam0"); }, {-1, 1}},
        {"adjustUserPlaybackSignalVolume: no such user",
         [](OrvoChannelImpl& c) { return c.adjustUserPlaybackSignalVolume("u2", 50); }, {-1, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Answer idle = answerOnEngine(row.call);
        EXPECT_EQ(idle.result, row.outOfTheRoom.result);
        EXPECT_EQ(idle.notJoinedErrors, row.outOfTheRoom.notJoinedErrors);

        join(false, R"([0,{"userlist":[{"id":"u2"}]}])");
        ASSERT_EQ(channel->joinStep(), 2);
        const size_t sentBefore = leaveIntoThePause();
        ASSERT_TRUE(channel->leavePausing());
        const size_t errorsBefore = handler.count("onError 113 ");
        int paused = -2;
        onEngine([&] { paused = row.call(*channel); });
        EXPECT_EQ(paused, row.outOfTheRoom.result);
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        drain();
        ASSERT_FALSE(channel->leavePausing());

        EXPECT_EQ(handler.count("onError 113 ") - errorsBefore, row.outOfTheRoom.notJoinedErrors);
        EXPECT_EQ(transport.sent().size(), sentBefore);
        EXPECT_TRUE(calls("startPlayMediaFile").empty());
        EXPECT_TRUE(calls("stopPlayMediaFile").empty());
    }
}

// Made on another thread while the channel pauses in its leave, a call finds the channel still
// joined, and its body is queued behind the tail on the engine thread: it runs out of the room.
// It answers there as the channel out of the room answers: a call that waits gets the refusal as
// its result; one that does not wait has answered 0, and its body only reports onError(113).
// Nothing of it reaches the server or the media engine.
TEST_F(ChannelCallsDuringLeavePauseTest, ACallFromAnotherThreadAnswersAsOutOfTheRoomAfterTheTail) {
    media().setWindows({{WindowId{11}, "editor"}});
    ScreenCaptureParameters screen;
    screen.frameRate = 15;
    const struct {
        const char* name;
        std::function<int(OrvoChannelImpl&)> call;
        Answer answer;
        const char* mediaCall;  // must not reach the media engine
    } rows[] = {
        {"pausePlayMovie: posted",
         [](OrvoChannelImpl& c) { return c.pausePlayMovie("m.mp4"); }, {0, 1}, "pauseMediaFile"},
        {"resumePlayMovie: posted",
         [](OrvoChannelImpl& c) { return c.resumePlayMovie("m.mp4"); }, {0, 1}, "pauseMediaFile"},
        {"startScreenCaptureByDisplayId: posted",
         [&](OrvoChannelImpl& c) { return c.startScreenCaptureByDisplayId(3, &screen); }, {0, 1},
         "startScreenCapture"},
        {"startScreenCaptureByWindowId: posted",
         [&](OrvoChannelImpl& c) { return c.startScreenCaptureByWindowId(11, &screen); }, {0, 1},
         "startScreenCapture"},
        {"stopScreenCapture: posted", [](OrvoChannelImpl& c) { return c.stopScreenCapture(); },
         {0, 1}, "stopScreenCapture"},
        {"muteLocalVideoStream: posted",
         [](OrvoChannelImpl& c) { return c.muteLocalVideoStream(true, "cam0"); }, {0, 1},
         "getLocalStreamId"},
        {"startPlayMovie: waits",
         [](OrvoChannelImpl& c) { return c.startPlayMovie("m.mp4", false, false, true, ""); },
         {-1, 1}, "startPlayMediaFile"},
        {"joinOtherChannel: waits",
         [](OrvoChannelImpl& c) { return c.joinOtherChannel("room2", R"({"k":1})"); }, {113, 1},
         "startPlayMediaFile"},
    };
    const auto queued = [&] {
        return engineThread.Invoke([&] { return channel->pausedBodyCount(); });
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(false);
        ASSERT_EQ(channel->joinStep(), 2);
        const size_t sentBefore = leaveIntoThePause();
        ASSERT_TRUE(channel->leavePausing());
        const size_t errorsBefore = handler.count("onError 113 ");
        const size_t queuedBefore = queued();
        std::atomic<int> result{-2};
        std::thread caller([&] { result.store(row.call(*channel)); });
        ASSERT_TRUE(waitUntil([&] { return queued() == queuedBefore + 1; }));
        time.advance(OrvoChannelImpl::kLeavePauseMs);
        caller.join();
        drain();
        ASSERT_FALSE(channel->leavePausing());

        EXPECT_EQ(result.load(), row.answer.result);
        EXPECT_EQ(handler.count("onError 113 ") - errorsBefore, row.answer.notJoinedErrors);
        EXPECT_EQ(transport.sent().size(), sentBefore);
        EXPECT_TRUE(calls(row.mediaCall).empty());
    }
}

// A join is the one call that waits for the tail: made on the engine thread during the pause it
// answers 0 and starts once the tail ran.
TEST_F(ChannelCallsDuringLeavePauseTest, AJoinDuringThePauseStartsAfterTheTail) {
    join(false);
    leaveIntoThePause();
    const size_t requestsBefore = transport.apiCalls().size();
    onEngine([&] {
        EXPECT_EQ(channel->joinChannelEx("tok", nullptr, "u1", false, false, false), 0);
    });
    drain();
    EXPECT_EQ(transport.apiCalls().size(), requestsBefore);
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    EXPECT_EQ(transport.apiCalls().size(), requestsBefore + 1);
    EXPECT_EQ(channel->joinStep(), 1);
}

// A server that floods the channel while it pauses in its leave cannot grow what waits behind
// the tail: the tail closes the session the notifications came on, so none of them would ever
// be acted on, and they are dropped as they come. The next join hears the room again.
TEST_F(ChannelCallsDuringLeavePauseTest, NotificationsDuringThePauseAreDroppedNotQueued) {
    const auto queued = [&] {
        return engineThread.Invoke([&] { return channel->pausedBodyCount(); });
    };
    join(false);
    leaveIntoThePause();
    ASSERT_TRUE(channel->leavePausing());
    const size_t queuedBefore = queued();
    for (int i = 0; i < 1000; ++i)
        notify("participantJoined", R"({"id":"u)" + std::to_string(i) + R"("})");
    drain();
    EXPECT_EQ(queued(), queuedBefore);
    time.advance(OrvoChannelImpl::kLeavePauseMs);
    drain();
    ASSERT_FALSE(channel->leavePausing());
    EXPECT_TRUE(handler.textsStarting("onUserOnline").empty());

    join(false);
    notify("participantJoined", R"({"id":"u2"})");
    drain();
    EXPECT_EQ(handler.textsStarting("onUserOnline").size(), 1u);
}
