#include "platform/netkit/BitRateMeter.h"
#include "platform/netkit/LossMeter.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(BitRateMeter, AveragesOverTwoSecondsAndForgetsOlderBytes) {
    BitRateMeter meter;
    EXPECT_EQ(meter.bitsPerSecond(1000), 0.0);
    meter.add(1000, 1000);
    EXPECT_DOUBLE_EQ(meter.bitsPerSecond(1000), 4000.0);  // 8000 bits over 2 s
    meter.add(3000, 2500);
    EXPECT_DOUBLE_EQ(meter.bitsPerSecond(2999), 16000.0);
    EXPECT_DOUBLE_EQ(meter.bitsPerSecond(3000), 12000.0);  // the first sample is 2 s old
    EXPECT_DOUBLE_EQ(meter.bitsPerSecond(4500), 0.0);
}

TEST(LossMeter, CountsGapsOverOneSecond) {
    struct Case {
        const char* what;
        std::vector<uint16_t> sequences;
        double loss;
    };
    const Case cases[] = {
        {"nothing", {}, 0.0},
        {"in order", {1, 2, 3, 4}, 0.0},
        {"one of four missing", {10, 11, 13}, 0.25},
        {"reordered", {3, 1, 2, 4}, 0.0},
        {"duplicates ignored", {5, 5, 6, 6, 8}, 0.25},
        {"across the 16-bit wrap", {65534, 65535, 0, 2}, 0.2},
        {"reordered across the wrap", {0, 65535, 1}, 0.0},
    };
    for (const Case& c : cases) {
        LossMeter meter;
        for (uint16_t sequence : c.sequences)
            meter.add(sequence, 100);
        EXPECT_DOUBLE_EQ(meter.fraction(100), c.loss) << c.what;
    }
}

TEST(LossMeter, ForgetsReceiptsOlderThanOneSecond) {
    LossMeter meter;
    meter.add(1, 0);
    meter.add(5, 0);  // 2, 3, 4 lost
    EXPECT_DOUBLE_EQ(meter.fraction(999), 0.6);
    meter.add(6, 500);
    meter.add(7, 500);
    EXPECT_DOUBLE_EQ(meter.fraction(1000), 0.0);  // only 6 and 7 are left
    meter.add(6, 1100);  // still a duplicate within the window
    EXPECT_DOUBLE_EQ(meter.fraction(1100), 0.0);
    EXPECT_DOUBLE_EQ(meter.fraction(1500), 0.0);
}
