/*
 * Checks values and streams that a script feeds into the engine: speaker volumes, the local audio
 * level, the window list and a shared screen. The first three are set through script() and read
 * back at once through engine_, with names longer than their buffers to show where they are cut.
 * The capture test follows one screen share through start, refused stop, real stop and close,
 * watching the running streams and the connection id along the way. A result set by setResult
 * takes the place of the call's normal one.
 */
#include "tests/avcore/StandInEngineFixture.h"

#include "platform/avcore/MediaWindowEntry.h"

namespace orvo::test {
namespace {

using StandInSharingAndLevelsTest = StandInEngineFixture;
using Speakers = std::vector<std::pair<std::string, int>>;

TEST_F(StandInSharingAndLevelsTest, SpeakerVolumesFillAtMostThreeEntriesAndCountEverySpeaker) {
    // Longer than the 1023 characters that an entry keeps, so the third speaker of the last row
    // shows the cut.
    const std::string longUid(1500, 'u');
    struct Row {
        const char* name;
        Speakers speakers;
        int count;
        int total;
    };
    const std::vector<Row> rows = {
        {"nobody", {}, 0, 0},
        {"two", {{"u2", 120}, {"u3", 40}}, 2, 160},
        {"five", {{"a", 200}, {"b", 100}, {longUid, 50}, {"d", 20}, {"e", 10}}, 5, 380},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        script().setSpeakerVolumes("room1", row.speakers);
        // One entry more than the call may fill. The array is made anew for each row, so nothing
        // is left in it from the row before.
        SpeakerVolumeInfo entries[4];
        // No row expects -1, so both values must have been written by the call, even the zeros of
        // the empty room.
        int count = -1;
        int total = -1;
        ASSERT_EQ(engine_->getChannelSpeakerVolumes("room1", entries, &count, &total), 0);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(total, row.total);
        // Bounded by the three filled entries and by the speakers there are. With five speakers
        // three entries are compared, while the total is still 200 + 100 + 50 + 20 + 10 = 380.
        for (size_t i = 0; i < 3 && i < row.speakers.size(); ++i) {
            // substr leaves a short uid as it is and cuts the one of 1500 characters to 1023.
            EXPECT_EQ(std::string(entries[i].uid), row.speakers[i].first.substr(0, 1023));
            EXPECT_EQ(entries[i].volume, row.speakers[i].second);
        }
        EXPECT_STREQ(entries[3].uid, "");  // the fourth is never written
    }
    // Another channel's room is silent; without an array only the sums come back.
    int count = -1;
    int total = -1;
    engine_->getChannelSpeakerVolumes("room2", nullptr, &count, &total);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(total, 0);
    // The script still holds the last row, the five speakers.
    engine_->getChannelSpeakerVolumes("room1", nullptr, &count, &total);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(total, 380);
}

TEST_F(StandInSharingAndLevelsTest, TheLocalLevelIsScripted) {
    EXPECT_EQ(engine_->getLocalAudioLevel(), 0);
    script().setLocalAudioLevel(87);
    EXPECT_EQ(engine_->getLocalAudioLevel(), 87);
    // The scripted result wins over the level of 87 set before it.
    script().setResult("getLocalAudioLevel", 12);
    EXPECT_EQ(engine_->getLocalAudioLevel(), 12);
}

TEST_F(StandInSharingAndLevelsTest, TheWindowListHoldsTheScriptedWindows) {
    // Neither null nor a real list, so the check below proves that the call itself wrote the null
    // pointer. It is never dereferenced.
    MediaWindowEntry* list = reinterpret_cast<MediaWindowEntry*>(1);
    int count = -1;
    ASSERT_EQ(engine_->getValidWindowList(&list, &count, 1), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);

    script().setWindows({{0x101, "Editor"}, {0x202, std::string(2000, 't')}});
    ASSERT_EQ(engine_->getValidWindowList(&list, &count, 1), 0);
    ASSERT_EQ(count, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0].windowId, 0x101u);
    EXPECT_STREQ(list[0].title, "Editor");
    EXPECT_EQ(list[1].windowId, 0x202u);
    EXPECT_EQ(std::string(list[1].title), std::string(1023, 't'));
    // The list goes back to the engine that handed it out; its entries must not be read after
    // this.
    engine_->destroyValidWindowList(list);

    // list and count still hold the values of the released list, so the failing call has to reset
    // both.
    script().setResult("getValidWindowList", -1);
    EXPECT_EQ(engine_->getValidWindowList(&list, &count, 1), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(StandInSharingAndLevelsTest, ACaptureSharesTheFakeDisplayUntilItStops) {
    script().setDisplay(64, 32, 200);
    EXPECT_STREQ(engine_->getCapturingScreenConnectionId(), "");
    ASSERT_TRUE(engine_->startScreenCapture("room1", "u1", nullptr));
    // The id is the uid given to startScreenCapture followed by ":screen:screen".
    EXPECT_STREQ(engine_->getCapturingScreenConnectionId(), "u1:screen:screen");
    ASSERT_TRUE(observer_.waitFrames(3));
    for (const FrameArrival& frame : observer_.frames()) {
        EXPECT_EQ(frame.callback, "onLocalVideoFrame");
        EXPECT_EQ(frame.labels, "screen,0");
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 32);
        EXPECT_TRUE(frame.uniform);
        EXPECT_EQ(frame.firstY, 235);
    }
    ASSERT_TRUE(observer_.waitFor("onFirstLocalVideoFrame"));
    EXPECT_EQ(observer_.argumentsOf("onFirstLocalVideoFrame")[0], "64,32,screen,0");

    // A refused stop leaves the capture running.
    script().setResult("stopScreenCapture", 0);
    EXPECT_FALSE(engine_->stopScreenCapture(true));
    EXPECT_STREQ(engine_->getCapturingScreenConnectionId(), "u1:screen:screen");
    EXPECT_EQ(script().runningStreams(), 1);
    // Replaces the refusal, which would otherwise still answer the next stop; with 1 the call
    // returns true and ends the stream.
    script().setResult("stopScreenCapture", 1);

    EXPECT_TRUE(engine_->stopScreenCapture(true));
    EXPECT_EQ(script().runningStreams(), 0);
    // The stopped capture's connection is known until it is closed.
    EXPECT_STREQ(engine_->getCapturingScreenConnectionId(), "u1:screen:screen");
    engine_->closeConnection("u1:screen:screen");
    EXPECT_STREQ(engine_->getCapturingScreenConnectionId(), "");
    EXPECT_EQ(script().runningStreams(), 0);
    // Taken after the stream has ended, so a frame from the refused start would raise the count.
    const size_t frames = observer_.frames().size();
    // A refused capture shows nothing.
    script().setResult("startScreenCapture", 0);
    EXPECT_FALSE(engine_->startScreenCapture("room1", "u1", nullptr));
    EXPECT_EQ(script().runningStreams(), 0);
    EXPECT_STREQ(engine_->getCapturingScreenConnectionId(), "");
    EXPECT_EQ(observer_.frames().size(), frames);
}

} // namespace
} // namespace orvo::test
