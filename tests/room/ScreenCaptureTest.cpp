#include "tests/room/StreamChannelFixture.h"
#include "tests/support/LogLineRecorder.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace orvo::test {
namespace {

using ::testing::HasSubstr;

constexpr char kScreenConnection[] = "u1:screen:screen";

ScreenCaptureParameters parameters(int frameRate, bool cursor, bool focus, Rectangle region) {
    ScreenCaptureParameters record;
    record.frameRate = frameRate;
    record.bitrate = 999;  // carried, never used
    record.captureMouseCursor = cursor;
    record.windowFocus = focus;
    record.region = region;
    return record;
}

class ScreenCaptureTest : public StreamChannelFixture {
protected:
    void SetUp() override {
        StreamChannelFixture::SetUp();
        media().setWindows({{WindowId{11}, "editor"}, {WindowId{12}, "browser"}});
    }

    // The configuration of each capture start, as the media engine read it: channel, user,
    // source id, kind, the region's four values, active, flag1 (focus), flag0 (cursor), rate.
    std::vector<std::string> captureStarts() const {
        std::vector<std::string> starts;
        for (const JournalEntry& entry : media().journal().entries())
            if (entry.method == "startScreenCapture")
                starts.push_back(entry.arguments);
        return starts;
    }
};

} // namespace

// A display capture hands the media engine the parameters in its own order, publishes the
// screen connection as a "screen" stream, and lets the speaker be captured while it shares.
// A window capture afterwards keeps the display's region in the configuration.
TEST_F(ScreenCaptureTest, DisplayAndWindowCapturesConfigureAndPublishTheScreen) {
    join(false);
    EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), -1);  // not sharing yet
    LogLineRecorder logs;
    const ScreenCaptureParameters display = parameters(15, true, false, {10, 20, 640, 480});
    ASSERT_EQ(channel->startScreenCaptureByDisplayId(3, &display), 0);
    drain();
    ASSERT_EQ(argsOf("publish").size(), 1u);
    EXPECT_THAT(argsOf("publish")[0], HasSubstr(R"("screen":true)"));
    EXPECT_THAT(argsOf("publish")[0], HasSubstr(R"("extensionId":"u1:screen:screen")"));
    EXPECT_THAT(argsOf("publish")[0], HasSubstr(R"("sourceid":"screen")"));
    EXPECT_THAT(argsOf("publish")[0], HasSubstr(R"("type":"screen")"));
    EXPECT_TRUE(channel->isTrackedPublication(kScreenConnection));
    EXPECT_EQ(logs.linesWith("[invoke] OrvoChannelImpl::startScreenCaptureByDisplayId cid:room1 "
                             "uid:u1")
                  .size(),
              1u);

    EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), 0);
    EXPECT_EQ(channel->stopSpeakerCaptureWhileSharing(), 0);
    EXPECT_EQ(media().journal().count("startSpeakerCaptureWhileSharing"), 1);
    EXPECT_EQ(media().journal().count("stopSpeakerCaptureWhileSharing"), 1);

    const ScreenCaptureParameters window = parameters(7, false, true, {1, 2, 3, 4});
    ASSERT_EQ(channel->startScreenCaptureByWindowId(12, &window), 0);
    drain();
    const std::vector<std::string> expected = {"room1,u1,3,0,10,20,640,480,1,0,1,15",
                                               "room1,u1,12,1,10,20,640,480,1,1,0,7"};
    EXPECT_EQ(captureStarts(), expected);
    for (const JournalEntry& entry : media().journal().entries()) {
        if (entry.method == "startScreenCapture") {
            EXPECT_EQ(entry.threadName, "OrvoEngineImplT");
        }
    }
}

// A window id beyond 32 bits reaches the media engine's record whole, as the window list gave it.
TEST_F(ScreenCaptureTest, AWindowIdWiderThan32BitsIsCapturedWhole) {
    if (sizeof(WindowId) < 8)
        GTEST_SKIP() << "window ids are 32-bit here";
    join(false);
    const WindowId wide = (WindowId{1} << 40) | 12;  // shares its low 32 bits with window 12
    media().setWindows({{WindowId{12}, "browser"}, {wide, "editor"}});
    const ScreenCaptureParameters any = parameters(5, true, false, {});
    ASSERT_EQ(channel->startScreenCaptureByWindowId(wide, &any), 0);
    drain();
    EXPECT_EQ(captureStarts(),
              std::vector<std::string>{"room1,u1," + std::to_string(wide) + ",1,0,0,0,0,1,0,1,5"});
}

// The checks of the starts, each row from a joined channel with a fresh journal.
TEST_F(ScreenCaptureTest, StartChecksInOrder) {
    join(false);
    const ScreenCaptureParameters any = parameters(5, true, false, {});
    const struct {
        const char* name;
        bool byWindow;
        WindowId id;
        bool screenInUse;
        bool emptyList;
        int result;
        bool asksForTheList;
        const char* warning;  // the warning line, or null
    } rows[] = {
        {"display", false, 0, false, false, 0, false, nullptr},
        {"display in use", false, 0, true, false, 5, false, nullptr},
        {"window listed", true, 11, false, false, 0, true, nullptr},
        {"window in use", true, 11, true, false, 5, false, nullptr},
        {"window not listed", true, 99, false, false, -1, true,
         "[invoke] OrvoChannelImpl::startScreenCaptureByWindowId_i, not found window, id=99 "
         "cid:room1 uid:u1"},
        {"empty list", true, 11, false, true, -1, true,
         "not found window, id=11"},
    };
    for (const auto& row : rows) {
        media().journal().clear();
        media().setResult("isSourceInUse", row.screenInUse ? 1 : 0);
        media().setWindows(row.emptyList
                               ? std::vector<std::pair<WindowId, std::string>>{}
                               : std::vector<std::pair<WindowId, std::string>>{{11, "editor"}});
        LogLineRecorder logs;
        const int result = row.byWindow ? channel->startScreenCaptureByWindowId(row.id, &any)
                                        : channel->startScreenCaptureByDisplayId(0, &any);
        drain();
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(media().journal().count("getValidWindowList"), row.asksForTheList ? 1 : 0)
            << row.name;
        EXPECT_EQ(media().journal().count("destroyValidWindowList"),
                  media().journal().count("getValidWindowList"))
            << row.name;
        EXPECT_EQ(media().journal().count("startScreenCapture"), row.result == 0 ? 1 : 0)
            << row.name;
        // A refusal for a busy screen writes nothing at all.
        if (row.screenInUse) {
            EXPECT_TRUE(logs.linesWith("startScreenCapture").empty()) << row.name;
        }
        if (row.warning) {
            const std::vector<LogLineRecorder::Line> lines = logs.linesWith(row.warning);
            ASSERT_EQ(lines.size(), 1u) << row.name;
            EXPECT_EQ(lines[0].level, kSdkLogWarning) << row.name;
        }
    }
    drain();
    EXPECT_EQ(handler.count("onError 113 "), 0u);
}

// A stop closes the capturing connection, removes it and withdraws its stream; a stop that
// finds no capture in the media engine sends nothing and keeps sharing as it was.
TEST_F(ScreenCaptureTest, StopWithdrawsTheScreenStream) {
    join(false);
    const ScreenCaptureParameters any = parameters(5, true, false, {});
    ASSERT_EQ(channel->startScreenCaptureByDisplayId(1, &any), 0);
    drain();
    transport.ackTagged("publish", kScreenConnection, R"([0,"s7"])");
    drain();

    media().setResult("stopScreenCapture", 0);  // nothing to stop
    EXPECT_EQ(channel->stopScreenCapture(), 0);
    drain();
    EXPECT_TRUE(argsOf("unpublish").empty());
    EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), 0);  // still sharing

    media().setResult("stopScreenCapture", 1);
    media().journal().clear();
    EXPECT_EQ(channel->stopScreenCapture(), 0);
    drain();
    EXPECT_EQ(argsOf("unpublish"), std::vector<std::string>{R"(["s7", {"reason":0}])"});
    EXPECT_EQ(calls("closeConnection"),
              std::vector<std::string>{std::string("closeConnection(") + kScreenConnection + ")"});
    EXPECT_FALSE(channel->isTrackedPublication(kScreenConnection));
    EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), -1);

    // A second stop finds no capturing connection: nothing more is sent.
    EXPECT_EQ(channel->stopScreenCapture(), 0);
    drain();
    EXPECT_EQ(argsOf("unpublish").size(), 1u);
}

// A screen stopped before the server acknowledged its publication is withdrawn once the
// acknowledgement names its stream: otherwise the server would go on announcing a stream that
// nobody sends. A refused publication names no stream and needs nothing.
TEST_F(ScreenCaptureTest, AStopBeforeTheAcknowledgementWithdrawsTheStreamItNames) {
    join(false);
    const ScreenCaptureParameters any = parameters(5, true, false, {});
    for (const char* ack : {R"([0,"s7"])", R"([8,"refused"])"}) {
        const size_t unpublished = argsOf("unpublish").size();
        ASSERT_EQ(channel->startScreenCaptureByDisplayId(1, &any), 0);
        drain();
        EXPECT_EQ(channel->stopScreenCapture(), 0);
        drain();
        EXPECT_EQ(argsOf("unpublish").size(), unpublished) << ack;  // no stream to name yet
        media().journal().clear();
        handler.clear();
        transport.ackTagged("publish", kScreenConnection, ack);
        drain();
        EXPECT_TRUE(calls("generateOffer").empty()) << ack;
        EXPECT_TRUE(handler.texts().empty()) << ack;
        onEngine([&] { EXPECT_EQ(channel->streamCount(), 0u) << ack; });
    }
    EXPECT_EQ(argsOf("unpublish"), std::vector<std::string>{R"(["s7", {"reason":0}])"});
}

// A screen the server refuses for good is withdrawn alone: its source names no camera, so the
// camera and microphone published beside it stay in the room.
TEST_F(ScreenCaptureTest, AFatalRefusalWithdrawsTheScreenAlone) {
    join(true);
    media().setLocalStreamId("u1:video:cam0");
    media().setLocalAudioStreamId("u1:audio:audio");
    ASSERT_EQ(channel->publish("cam0"), 0);
    drain();
    transport.ackTagged("publish", "u1:video:cam0", R"([0,"sv"])");
    transport.ackTagged("publish", "u1:audio:audio", R"([0,"sa"])");
    drain();
    const ScreenCaptureParameters any;
    ASSERT_EQ(channel->startScreenCaptureByDisplayId(1, &any), 0);
    drain();
    media().journal().clear();
    handler.clear();
    transport.ackTagged("publish", kScreenConnection, R"([8,"x","refused"])");
    drain();
    EXPECT_TRUE(argsOf("unpublish").empty());
    EXPECT_EQ(calls("closeConnection"),
              std::vector<std::string>{std::string("closeConnection(") + kScreenConnection + ")"});
    EXPECT_FALSE(channel->isTrackedPublication(kScreenConnection));
    EXPECT_TRUE(channel->isTrackedPublication("u1:audio:audio"));
    EXPECT_TRUE(channel->isTrackedPublication("u1:video:cam0"));
    EXPECT_EQ(handler.count("onError 501 refused"), 1u);
}

// Refusals before the join and for a null record; the extra-window list needs no join.
TEST_F(ScreenCaptureTest, RefusalsBeforeTheJoinAndForANullRecord) {
    const ScreenCaptureParameters any;
    EXPECT_EQ(channel->startScreenCaptureByDisplayId(1, nullptr), 2);
    EXPECT_EQ(channel->startScreenCaptureByWindowId(11, nullptr), 2);
    EXPECT_EQ(channel->startScreenCaptureByDisplayId(1, &any), -1);
    EXPECT_EQ(channel->startScreenCaptureByWindowId(11, &any), -1);
    EXPECT_EQ(channel->stopScreenCapture(), -1);
    EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), 113);
    EXPECT_EQ(channel->stopSpeakerCaptureWhileSharing(), 113);
    channel->addExtWindowID(21);
    channel->removeExtWindowID(22);
    drain();
    EXPECT_EQ(handler.count("onError 113 "), 5u);
    EXPECT_EQ(calls("addExtWindowID"), std::vector<std::string>{"addExtWindowID(21)"});
    EXPECT_EQ(calls("removeExtWindowID"), std::vector<std::string>{"removeExtWindowID(22)"});
    EXPECT_EQ(media().journal().count("startScreenCapture"), 0);
}

// A leave ends the sharing as far as the channel knows.
TEST_F(ScreenCaptureTest, ALeaveEndsTheSharing) {
    join(false);
    const ScreenCaptureParameters any;
    ASSERT_EQ(channel->startScreenCaptureByDisplayId(1, &any), 0);
    drain();
    ASSERT_EQ(channel->startSpeakerCaptureWhileSharing(), 0);
    leaveRoom();
    join(false);
    EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), -1);
}

// Without a media engine a display start is handed on and does nothing; a window start cannot
// check its window and refuses without a line.
class ScreenCaptureWithoutMediaTest : public FakeTransportChannel {};

TEST_F(ScreenCaptureWithoutMediaTest, DisplayIsHandedOnAndWindowRefused) {
    joinToAck();
    transport.ack("joinRoom", "[0,{}]");
    drain();
    const ScreenCaptureParameters any;
    LogLineRecorder logs;
    EXPECT_EQ(channel->startScreenCaptureByDisplayId(1, &any), 0);
    EXPECT_EQ(channel->startScreenCaptureByWindowId(11, &any), -1);
    drain();
    EXPECT_EQ(logs.linesWith("startScreenCaptureByDisplayId").size(), 1u);
    EXPECT_TRUE(logs.linesWith("startScreenCaptureByWindowId").empty());
    EXPECT_EQ(channel->startSpeakerCaptureWhileSharing(), -1);
}

} // namespace orvo::test
