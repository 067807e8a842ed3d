/*
 * Plays a scripted statistics report into the engine's observer and compares each callback's name,
 * arguments and thread. A report holds lists of records, which startStatistics raises once per
 * interval, followed by onRtcStats as the trigger unless that is switched off. reportLimit ends
 * the stream after so many intervals, which is what lets the tests compare exact numbers of
 * callbacks.
 */
#include "tests/avcore/StandInEngineFixture.h"

#include <cstring>

namespace orvo::test {
namespace {

using StandInStatisticsTest = StandInEngineFixture;

// One report with records of each kind. The expected texts of the test below repeat these values
// one by one, so a change here must be made there too.
StatisticsReport fullReport() {
    StatisticsReport report;
    report.channelId = "room1";
    report.intervalMs = 10;
    StatisticsReport::LocalVideo localVideo;
    localVideo.connectionId = "u1:video:cam0";
    localVideo.sourceText = "camera0";
    // Bitrates are given as multiples of 1024 and reported as the plain product: 2000 * 1024
    // arrives as 2048000, and the 512 * 1024 further down as 524288.
    localVideo.stats.bitrate = 2000 * 1024;
    localVideo.stats.frameRate = 15;
    localVideo.stats.width = 640;
    localVideo.stats.height = 360;
    localVideo.factor = 2;
    localVideo.extra = 33;
    report.localVideo.push_back(localVideo);
    StatisticsReport::RemoteVideo remoteVideo;
    remoteVideo.uid = "u2";
    remoteVideo.kind = "screen";
    remoteVideo.connectionId = "u2:screen:screen";
    remoteVideo.stats.bitrate = 512 * 1024;
    remoteVideo.stats.frameRate = 10;
    remoteVideo.stats.extra = 40;
    remoteVideo.factor = 2;
    report.remoteVideo.push_back(remoteVideo);
    StatisticsReport::LocalAudio localAudio;
    localAudio.stats = {8, 2, 48 * 1024};
    localAudio.extra = 120;
    report.localAudio.push_back(localAudio);
    StatisticsReport::RemoteAudio remoteAudio;
    // peerText is a character array, so the uid is copied in with its closing zero.
    std::strcpy(remoteAudio.stats.peerText, "u2");
    remoteAudio.stats.loss = 3;
    remoteAudio.stats.bitrate = 32 * 1024;
    report.remoteAudio.push_back(remoteAudio);
    // Two records of one kind, to show that they are raised in the order of the list, with the
    // last flag once true ("1") and once false ("0").
    report.networkQuality.push_back({"u2", "u2:screen:screen", 1, 2, true});
    report.networkQuality.push_back({"u1", "u1:video:cam0", 4, 0, false});
    return report;
}

TEST_F(StandInStatisticsTest, EachIntervalReportsTheScriptedRecordsThenTheTrigger) {
    StatisticsReport report = fullReport();
    report.reportLimit = 2;
    const int handle = script().startStatistics(report);
    ASSERT_GT(handle, 0);
    // The trigger closes an interval, so once the second one is here the records of both intervals
    // have been recorded.
    ASSERT_TRUE(observer_.waitFor("onRtcStats", 2));
    ASSERT_TRUE(script().stopStream(handle));
    const std::vector<std::pair<std::string, std::string>> once = {
        {"onLocalVideoStats", "room1,video,u1:video:cam0,2048000,15,640,360,2,33,camera0"},
        {"onRemoteVideoStats", "room1,u2,screen,u2:screen:screen,524288,10,40,2"},
        {"onLocalAudioStats", "room1,8,2,49152,120"},
        {"onRemoteAudioStats", "room1,u2,3,32768"},
        {"onNetworkQuality", "room1,u2,u2:screen:screen,1,2,1"},
        {"onNetworkQuality", "room1,u1,u1:video:cam0,4,0,0"},
        {"onRtcStats", "room1"},
    };
    const std::vector<MediaEvent> events = observer_.events();
    ASSERT_EQ(events.size(), 2 * once.size());  // the limit ends the stream
    // The list is expected twice over, 14 events in all: event 6 is the first trigger, and event 7
    // is compared with entry 0 again.
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].name, once[i % once.size()].first);
        EXPECT_EQ(events[i].arguments, once[i % once.size()].second);
        EXPECT_EQ(events[i].threadName, "avcore_stats");
    }
}

// With the trigger off there is no callback that marks an interval's end, so the wait counts the
// records themselves.
TEST_F(StandInStatisticsTest, AReportWithoutTheTriggerRaisesOnlyItsRecords) {
    StatisticsReport report;
    report.channelId = "room2";
    report.intervalMs = 5;
    report.reportLimit = 3;
    report.rtcStats = false;
    // The inner braces fill the stats and the 4 is the extra value, which gives "1,2,3,4" after
    // the channel.
    report.localAudio.push_back({{1, 2, 3}, 4});
    const int handle = script().startStatistics(report);
    ASSERT_TRUE(observer_.waitFor("onLocalAudioStats", 3));
    script().stopStream(handle);
    // Comparing the whole list also shows that the limit of 3 held: a fourth record would make it
    // differ.
    EXPECT_EQ(observer_.argumentsOf("onLocalAudioStats"),
              (std::vector<std::string>(3, "room2,1,2,3,4")));
    EXPECT_TRUE(observer_.argumentsOf("onRtcStats").empty());
}

} // namespace
} // namespace orvo::test
