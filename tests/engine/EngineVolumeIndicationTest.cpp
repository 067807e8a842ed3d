#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundReportsHandler.h"
#include "tests/support/ManualChannelTime.h"

#include <future>

namespace orvo::test {
namespace {

// An engine on manual time: the volume timer ticks in real time, but only the manual clock
// decides which tick reports.
class EngineVolumeIndicationTest : public EngineFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineFixture::SetUp());
        engine_->setChannelTimeForTest(&time);
        InitContext init = context();
        init.handler = &reports;
        ASSERT_EQ(engine_->initialize(&init), 0);
        media().setLocalAudioLevel(42);
    }

    // Nobody moves the clock once the test is over: the release's leave pause runs at once.
    void TearDown() override {
        time.runDelayedAtOnce(true);
        EngineFixture::TearDown();
    }

    ManualChannelTime time;
    SoundReportsHandler reports;
};

} // namespace

TEST_F(EngineVolumeIndicationTest, TheLocalSpeakerIsReportedOncePerIntervalOfTheClock) {
    JoinChannelOptions options;
    ASSERT_EQ(engine_->joinChannel("tok", "room1", nullptr, "u1", &options), 0);
    media().setSpeakerVolumes("room1", {{"u2", 60}, {"u3", 20}});
    media().journal().clear();
    EXPECT_EQ(engine_->enableAudioVolumeIndication(100, 0, true), 0);
    EXPECT_EQ(media().journal().count("enableAudioVolumeIndication"), 1);
    EXPECT_EQ(media().journal().entries()[0].arguments, "1");

    // Each reporting tick: the local speaker, then the default channel's own speakers.
    ASSERT_TRUE(reports.waitForSpeakerReports(2));  // the first tick always reports
    for (size_t step = 1; step <= 5; ++step) {
        time.advance(100);
        ASSERT_TRUE(reports.waitForSpeakerReports(2 * (step + 1))) << step;
        EXPECT_EQ(reports.speakerReports().size(), 2 * (step + 1));
    }
    const std::thread::id engineThread = engineThreadId();
    const std::vector<SoundReportsHandler::SpeakerReport> all = reports.speakerReports();
    for (size_t i = 0; i < all.size(); i += 2) {
        const SoundReportsHandler::SpeakerReport& report = all[i];
        EXPECT_EQ(report.uid, "u1");
        EXPECT_EQ(report.volume, 42);
        EXPECT_EQ(report.indicationFlag, 1);
        EXPECT_EQ(report.count, 1u);
        EXPECT_EQ(report.totalVolume, 42);
        EXPECT_EQ(report.thread, engineThread);
        const SoundReportsHandler::SpeakerReport& channel = all[i + 1];
        EXPECT_EQ(channel.uid, "u2");
        EXPECT_EQ(channel.volume, 60);
        EXPECT_EQ(channel.count, 2u);
        EXPECT_EQ(channel.totalVolume, 40);  // the average
        EXPECT_EQ(channel.thread, engineThread);
    }
    EXPECT_EQ(media().journal().count("getChannelSpeakerVolumes"), 6);
}

// The local entry holds the user id in a fixed field: a longest id is cut at a whole UTF-8
// character, as every text cut to a field is.
TEST_F(EngineVolumeIndicationTest, TheLocalSpeakersIdIsCutAtAWholeCharacter) {
    const std::string cut(1022, 'u');
    const std::string userId = cut + "\xC3\xA9";  // 1024 bytes: the longest a join takes
    JoinChannelOptions options;
    ASSERT_EQ(engine_->joinChannel("tok", "room1", nullptr, userId.c_str(), &options), 0);
    EXPECT_EQ(engine_->enableAudioVolumeIndication(100, 0, false), 0);
    ASSERT_TRUE(reports.waitForSpeakerReports(1));
    EXPECT_EQ(reports.speakerReports()[0].uid, cut);
}

TEST_F(EngineVolumeIndicationTest, TheApplicationIsCalledWithoutTheChannelMapLocked) {
    // A thread that looks up the default channel while the report runs finishes meanwhile.
    std::atomic<bool> lookupFinished{false};
    reports.reactToSpeakers([&] {
        auto lookup = std::async(std::launch::async, [&] { engine_->getConnectionState(); });
        lookupFinished = lookup.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    });
    EXPECT_EQ(engine_->enableAudioVolumeIndication(100, 0, false), 0);
    ASSERT_TRUE(reports.waitForSpeakerReports(1));
    EXPECT_TRUE(lookupFinished);
    EXPECT_EQ(reports.speakerReports()[0].uid, "");  // no default channel
    EXPECT_EQ(reports.speakerReports()[0].indicationFlag, 0);
}

TEST_F(EngineVolumeIndicationTest, ANonPositiveIntervalStopsTheTimerAndALaterOneStartsItAgain) {
    // The engine keeps the shared timer thread: the timer's starts and stops make or end none.
    const int before = threadCount();
    EXPECT_EQ(engine_->enableAudioVolumeIndication(0, 0, false), 0);  // no timer to stop
    EXPECT_FALSE(engine_->volumeIndicationRunning());
    EXPECT_EQ(engine_->enableAudioVolumeIndication(100, 0, false), 0);
    EXPECT_TRUE(engine_->volumeIndicationRunning());
    EXPECT_EQ(engine_->enableAudioVolumeIndication(200, 0, false), 0);  // kept, not remade
    EXPECT_TRUE(engine_->volumeIndicationRunning());
    EXPECT_EQ(threadCount(), before);
    media().setResult("enableAudioVolumeIndication", 3);
    EXPECT_EQ(engine_->enableAudioVolumeIndication(-1, 0, false), 3);
    EXPECT_FALSE(engine_->volumeIndicationRunning());
    EXPECT_EQ(threadCount(), before);

    EXPECT_EQ(engine_->enableAudioVolumeIndication(100, 0, false), 3);
    ASSERT_TRUE(reports.waitForSpeakerReports(1));
    // The release body stops the running timer (the sanitizer builds see a tick that would
    // reach a freed engine).
    releaseEngine(true);
    EXPECT_TRUE(waitForEngineDeletions());
}

TEST_F(EngineFixture, VolumeIndicationBeforeInitializeIsRefused) {
    media().journal().clear();
    const int before = threadCount();
    EXPECT_EQ(engine_->enableAudioVolumeIndication(100, 0, true), -1);
    EXPECT_EQ(threadCount(), before);
    EXPECT_EQ(media().journal().count("enableAudioVolumeIndication"), 0);
}

} // namespace orvo::test
