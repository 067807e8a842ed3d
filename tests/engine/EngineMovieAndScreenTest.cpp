/*
 * Runs the engine's movie and screen-capture calls from one shared table and checks their results
 * in three states: before initialize, initialized without a default channel, and with a default
 * channel whose join has not finished. Each row pairs a name, shown when a check fails, with a
 * call whose result is widened to int64_t, so that int and 64-bit answers compare with the same
 * -1. The recorded log lines then tell whether the engine, the channel or neither reported an
 * error. A last test passes null capture parameters.
 */
#include "tests/engine/EngineFixture.h"
#include "tests/support/LogLineRecorder.h"

#include <functional>
#include <string>

namespace orvo::test {
namespace {

using Operation = std::function<int64_t(IOrvoEngine&)>;

// Lives at namespace scope so that the captureless lambdas below can take its address.
const ScreenCaptureParameters kCapture;

// The movie and screen-capture forwarders with a result; the default channel carries them out.
const std::vector<std::pair<const char*, Operation>>& forwarders() {
    static const std::vector<std::pair<const char*, Operation>> rows = {
        {"startPlayMovie",
         [](IOrvoEngine& e) { return e.startPlayMovie("/m.mp4", false, true, false, "x"); }},
        {"stopPlayMovie", [](IOrvoEngine& e) { return e.stopPlayMovie("/m.mp4"); }},
        {"pausePlayMovie", [](IOrvoEngine& e) { return e.pausePlayMovie("/m.mp4"); }},
        {"resumePlayMovie", [](IOrvoEngine& e) { return e.resumePlayMovie("/m.mp4"); }},
        {"getMovieInfo", [](IOrvoEngine& e) { return e.getMovieInfo("/m.mp4", 1, 2); }},
        {"getMovieDuration", [](IOrvoEngine& e) { return e.getMovieDuration("/m.mp4"); }},
        {"getMovieCurrentPosition",
         [](IOrvoEngine& e) { return e.getMovieCurrentPosition("/m.mp4"); }},
        {"setMoviePosition",
         [](IOrvoEngine& e) { return e.setMoviePosition("/m.mp4", int64_t(1) << 40); }},
        {"setupLocalMovie", [](IOrvoEngine& e) { return e.setupLocalMovie("/m.mp4", 0); }},
        {"adjustMoviePlayoutVolume",
         [](IOrvoEngine& e) { return e.adjustMoviePlayoutVolume("/m.mp4", 80); }},
        {"startScreenCaptureByDisplayId",
         [](IOrvoEngine& e) { return e.startScreenCaptureByDisplayId(1, &kCapture); }},
        {"startScreenCaptureByWindowId",
         [](IOrvoEngine& e) { return e.startScreenCaptureByWindowId(7, &kCapture); }},
        {"stopScreenCapture", [](IOrvoEngine& e) { return e.stopScreenCapture(); }},
    };
    return rows;
}

// An engine whose default channel exists (its join goes to an API host nobody answers).
class EngineMovieAndScreenTest : public EngineFixture {
protected:
    // joinChannel gives 0 although the join cannot finish. An ASSERT here leaves only this helper,
    // so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    void initializeAndJoin() {
        InitContext init = context();
        ASSERT_EQ(engine_->initialize(&init), 0);
        JoinChannelOptions options;
        ASSERT_EQ(engine_->joinChannel("tok", "room1", nullptr, "u1", &options), 0);
    }
};

} // namespace

TEST_F(EngineMovieAndScreenTest, BeforeInitializeEachReportsSevenAndGivesMinusOne) {
    LogLineRecorder logs;
    for (const auto& [name, operation] : forwarders())
        EXPECT_EQ(operation(*engine_), -1) << name;
    engine_->addExtWindowID(7);     // reports too
    engine_->removeExtWindowID(7);  // does not check
    // The 13 rows and addExtWindowID make 14 lines; a report from removeExtWindowID would make 15.
    EXPECT_EQ(logs.linesWith("onError: err=7").size(), forwarders().size() + 1);
}

TEST_F(EngineMovieAndScreenTest, WithoutADefaultChannelEachGivesMinusOneSilently) {
    InitContext init = context();
    ASSERT_EQ(engine_->initialize(&init), 0);
    // Drops what start-up recorded, so the check for an empty journal at the end covers only the
    // calls below.
    media().journal().clear();
    LogLineRecorder logs;
    for (const auto& [name, operation] : forwarders())
        EXPECT_EQ(operation(*engine_), -1) << name;
    EXPECT_EQ(engine_->getMovieDuration("/m.mp4"), int64_t(-1));  // all 64 bits of it
    engine_->addExtWindowID(7);
    engine_->removeExtWindowID(7);
    // The bare prefix matches both the engine's "onError: err=" and the channel's "onError
    // errcode:" lines.
    EXPECT_TRUE(logs.linesWith("onError").empty());
    EXPECT_TRUE(media().journal().entries().empty());
}

// A default channel that has not finished joining refuses each operation with -1 and reports
// 113 itself; the engine hands the answer back and reports nothing of its own.
TEST_F(EngineMovieAndScreenTest, TheDefaultChannelsAnswerComesBack) {
    ASSERT_NO_FATAL_FAILURE(initializeAndJoin());
    LogLineRecorder logs;
    for (const auto& [name, operation] : forwarders())
        EXPECT_EQ(operation(*engine_), -1) << name;
    engine_->addExtWindowID(7);
    engine_->removeExtWindowID(7);
    // The channel's reports are made on the engine thread.
    engine_->Invoke([] { return 0; });
    // The second round trip also waits for reports that were queued by work running ahead of the
    // first.
    engine_->Invoke([] { return 0; });
    EXPECT_TRUE(logs.linesWith("onError: err=").empty());
    // One line per row, 13 in all, so the two window-id calls must add none.
    EXPECT_EQ(logs.linesWith("onError  errcode:113").size(), forwarders().size());
}

TEST_F(EngineMovieAndScreenTest, ANullCaptureRecordGivesTwoAndReachesNoChannel) {
    ASSERT_NO_FATAL_FAILURE(initializeAndJoin());
    media().journal().clear();
    // A valid record gets -1 from this still joining channel, so 2 shows that null is turned away
    // earlier.
    EXPECT_EQ(engine_->startScreenCaptureByDisplayId(1, nullptr), 2);
    EXPECT_EQ(engine_->startScreenCaptureByWindowId(7, nullptr), 2);
    EXPECT_EQ(media().journal().count("startScreenCapture"), 0);
}

} // namespace orvo::test
