/*
 * Checks the numeric limits of the last-mile probe: the video size picked for a bitrate, the range
 * the configured bitrates are held to, and the averaging of its sample history. Each probe gets a
 * manual clock and an empty callback, and none is started, so only configuration is exercised.
 */
#include "room/channel/nettest/LastmileProbe.h"
#include "room/channel/nettest/SampleHistory.h"
#include "tests/support/ManualChannelTime.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

// Each threshold belongs to the larger size: 2000000 gives 1920x1080 and 1999999 already 1280x720.
// Zero and negative bitrates fall to the smallest size.
TEST(LastmileProbeTest, TheBitrateChoosesTheSyntheticVideoSize) {
    const struct {
        int bitrate;
        int width;
        int height;
    } cases[] = {
        {2000000, 1920, 1080}, {1999999, 1280, 720}, {700000, 1280, 720}, {699999, 640, 480},
        {300000, 640, 480},    {299999, 320, 240},   {0, 320, 240},       {-5, 320, 240},
    };
    for (const auto& c : cases) {
        const LastmileProbe::Resolution size = LastmileProbe::bitrateToResolution(c.bitrate);
        EXPECT_EQ(c.width, size.width) << c.bitrate;
        EXPECT_EQ(c.height, size.height) << c.bitrate;
    }
}

// Uplink is held to 100000..2000000 and downlink to 100000..5000000, limits included. The
// 0xFFFFFFFF row must reach the upper limits; read as a signed -1 it would land on the lower ones.
TEST(LastmileProbeTest, TheBitratesAreClampedIntoTheirRanges) {
    const struct {
        uint32_t uplink;
        uint32_t downlink;
        uint32_t clampedUplink;
        uint32_t clampedDownlink;
    } cases[] = {
        {50000, 50000, 100000, 100000},
        {3000000, 6000000, 2000000, 5000000},
        {100000, 5000000, 100000, 5000000},
        {1500000, 250000, 1500000, 250000},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 2000000, 5000000},
    };
    for (const auto& c : cases) {
        ManualChannelTime time;
        LastmileProbe probe(time, [] {});
        LastmileProbeConfig config;
        config.expectedUplinkBitrate = c.uplink;
        config.expectedDownlinkBitrate = c.downlink;
        probe.configure(config);
        EXPECT_EQ(c.clampedUplink, probe.settings().expectedUplinkBitrate) << c.uplink;
        EXPECT_EQ(c.clampedDownlink, probe.settings().expectedDownlinkBitrate) << c.downlink;
    }
}

// After 40 pushes the oldest eight are gone, and the average of 9..40 is 49 / 2 = 24 in integer
// division. Three samples of 0xFFFFFFF0 add up to more than 32 bits can hold, so the sum needs a
// wider type.
TEST(LastmileProbeTest, AHistoryKeepsTheNewestSamplesAndSumsWithoutWrapping) {
    SampleHistory history;
    EXPECT_EQ(0u, history.average());
    for (uint32_t i = 1; i <= 40; ++i)
        history.push(i);
    EXPECT_EQ(SampleHistory::kCapacity, history.size());
    EXPECT_EQ((9u + 40u) / 2, history.average());  // 9..40
    SampleHistory large;
    for (int i = 0; i < 3; ++i)
        large.push(0xFFFFFFF0u);
    EXPECT_EQ(0xFFFFFFF0u, large.average());
}

} // namespace
} // namespace orvo
