#include "room/RtcStatsAccumulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace orvo {
namespace {

LocalVideoStats localVideo(int32_t bitrate) {
    LocalVideoStats stats;
    stats.bitrate = bitrate;
    return stats;
}

RemoteVideoStats remoteVideo(int32_t bitrate, int32_t extra = 0) {
    RemoteVideoStats stats;
    stats.bitrate = bitrate;
    stats.extra = extra;
    return stats;
}

// Video rates smooth as halves of the last value and the report; audio rates are the last
// report's; the sums fill txKBitRate and rxKBitRate.
TEST(RtcStatsAccumulatorTest, RatesSmoothAndSumAsTheReportsCome) {
    RtcStatsAccumulator stats;
    stats.addLocalVideo(localVideo(2000 * 1024), 2, 7);
    EXPECT_EQ(stats.record(0, 0, 0).txVideoKBitRate, 2000);
    stats.addLocalVideo(localVideo(4000 * 1024), 2, 8);
    stats.addRemoteVideo(remoteVideo(1000 * 1024, 30), 2);
    stats.addRemoteVideo(remoteVideo(2001 * 1024, 41), 2);
    LocalAudioStats audio;
    audio.first = 480;
    audio.second = 100;
    audio.bitrate = 48 * 1024;
    stats.addLocalAudio(audio, 0x10005);
    RemoteAudioStats heard;
    heard.first = 480;
    heard.second = 50;
    heard.bitrate = 32 * 1024;
    stats.addRemoteAudio(heard);

    const RtcStats record = stats.record(12, 3.5, 4);
    EXPECT_EQ(record.txVideoKBitRate, 3000);
    EXPECT_EQ(record.localVideoValue, 8);
    EXPECT_EQ(record.rxVideoKBitRate, 1500);  // (1000 + 2001) / 2, rounded down
    EXPECT_EQ(record.remoteVideoValue, 35);
    EXPECT_EQ(record.txAudioKBitRate, 48);
    EXPECT_EQ(record.rxAudioKBitRate, 32);
    EXPECT_EQ(record.txKBitRate, 3048);
    EXPECT_EQ(record.rxKBitRate, 1532);
    EXPECT_EQ(record.localAudioValue, 5);  // the low 16 bits
    EXPECT_EQ(record.txAudioTotal, 480u * 100 * 2);
    EXPECT_EQ(record.rxAudioTotal, 480u * 50 * 2);
    EXPECT_EQ(record.txVideoTotal, (2000u + 4000u) * 1024 / 8 * 2);
    EXPECT_EQ(record.txTotal, record.txAudioTotal + record.txVideoTotal);
    EXPECT_EQ(record.rxTotal, record.rxAudioTotal + record.rxVideoTotal);
    EXPECT_EQ(record.duration, 12u);
    EXPECT_EQ(record.cpuUsage, 3.5);
    EXPECT_EQ(record.userCount, 4u);

    stats.reset();
    EXPECT_EQ(stats.record(0, 0, 0).txVideoTotal, 0u);
    EXPECT_EQ(stats.record(0, 0, 0).txVideoKBitRate, 0);
}

// One hour of a 2 Mbit/s stream in two-second reports: 900 000 000 bytes each way, exactly,
// with no wrap of the 32-bit totals.
TEST(RtcStatsAccumulatorTest, AnHourAtTwoMegabitsCountsItsBytesWithoutWrapping) {
    RtcStatsAccumulator stats;
    for (int report = 0; report < 1800; ++report) {
        stats.addLocalVideo(localVideo(2000000), 2, 0);
        stats.addRemoteVideo(remoteVideo(2000000), 2);
    }
    const RtcStats record = stats.record(3600, 0, 2);
    EXPECT_EQ(record.txVideoTotal, 900000000u);
    EXPECT_EQ(record.rxVideoTotal, 900000000u);
    EXPECT_EQ(record.txTotal, 900000000u);
}

// Totals beyond 32 bits stop at the largest value instead of starting again from 0; rates
// beyond 16 bits likewise; negative report values count as nothing.
TEST(RtcStatsAccumulatorTest, TotalsAndRatesSaturateAndNegativeValuesCountAsNothing) {
    constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();
    RtcStatsAccumulator stats;
    for (int report = 0; report < 40; ++report)
        stats.addLocalVideo(localVideo(std::numeric_limits<int32_t>::max()), 1000, 0);
    LocalAudioStats loud;
    loud.first = std::numeric_limits<int32_t>::max();
    loud.second = std::numeric_limits<int32_t>::max();
    stats.addLocalAudio(loud, 0);
    stats.addRemoteVideo(remoteVideo(-5000, -3), -2);
    RtcStats record = stats.record(0, 0, 0);
    EXPECT_EQ(record.txVideoTotal, kMax32);
    EXPECT_EQ(record.txAudioTotal, kMax32);
    EXPECT_EQ(record.txTotal, kMax32);
    EXPECT_EQ(record.txVideoKBitRate, 65535);
    EXPECT_EQ(record.txKBitRate, 65535);
    EXPECT_EQ(record.rxVideoTotal, 0u);
    EXPECT_EQ(record.rxVideoKBitRate, 0);
    EXPECT_EQ(record.remoteVideoValue, 0);
}

} // namespace
} // namespace orvo
