#include "platform/netkit/BitRateMeter.h"
#include "platform/netkit/LossMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <utility>
#include <vector>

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
    // Emptied, it counts afresh from the next sample.
    meter.add(500, 5000);
    EXPECT_DOUBLE_EQ(meter.bitsPerSecond(6999), 2000.0);
    EXPECT_DOUBLE_EQ(meter.bitsPerSecond(7000), 0.0);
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

// The meter's rule written as plainly as possible: every receipt of the last second, the
// lowest and highest distinct sequence among them and how many there are. Time only moves on
// here, so a receipt that left the window is forgotten.
class ReferenceLossMeter {
public:
    void add(uint16_t sequence, uint64_t nowMs) {
        int64_t extended = sequence;
        if (started_)
            extended = highest_ + static_cast<int16_t>(sequence - static_cast<uint16_t>(highest_));
        if (!started_ || extended > highest_)
            highest_ = extended;
        started_ = true;
        while (!receipts_.empty() && !live(receipts_.front(), nowMs))
            receipts_.pop_front();
        for (const Receipt& receipt : receipts_)
            if (receipt.second == extended)
                return;
        receipts_.push_back({nowMs, extended});
    }
    double fraction(uint64_t nowMs) const {
        size_t count = 0;
        int64_t lowest = 0, highest = 0;
        for (const Receipt& receipt : receipts_) {
            if (!live(receipt, nowMs))
                continue;
            lowest = count == 0 ? receipt.second : std::min(lowest, receipt.second);
            highest = count == 0 ? receipt.second : std::max(highest, receipt.second);
            ++count;
        }
        if (count == 0)
            return 0.0;
        const double expected = static_cast<double>(highest - lowest + 1);
        return (expected - static_cast<double>(count)) / expected;
    }

private:
    using Receipt = std::pair<uint64_t, int64_t>;  // tick, extended sequence

    static bool live(const Receipt& receipt, uint64_t nowMs) {
        return receipt.first + LossMeter::kWindowMs > nowMs;
    }

    bool started_ = false;
    int64_t highest_ = 0;
    std::deque<Receipt> receipts_;  // in arrival order, so in tick order
};

TEST(LossMeter, AgreesWithThePlainRuleOnLossyReorderedStreams) {
    // Loss, reordering, duplicates, jumps and the 16-bit wrap, over several windows, with
    // pauses that empty the window now and then.
    std::mt19937 random(22);
    for (int run = 0; run < 20; ++run) {
        LossMeter meter;
        ReferenceLossMeter reference;
        uint16_t next = static_cast<uint16_t>(65000 + run * 17);
        uint64_t now = 0;
        for (int i = 0; i < 3000; ++i) {
            now += random() % 3;
            if (i % 500 == 499)
                now += LossMeter::kWindowMs + 500;
            const unsigned roll = random() % 100;
            uint16_t sequence = next;
            if (roll < 20)
                sequence = static_cast<uint16_t>(next - random() % 40);  // late or repeated
            else if (roll < 22)
                sequence = static_cast<uint16_t>(next + random() % 3000);  // a jump ahead
            else if (roll < 35)
                ++next;  // this one is lost
            ++next;
            meter.add(sequence, now);
            reference.add(sequence, now);
            ASSERT_DOUBLE_EQ(meter.fraction(now), reference.fraction(now))
                << "run " << run << ", packet " << i;
        }
        EXPECT_DOUBLE_EQ(meter.fraction(now + 1000), 0.0);
    }
}
