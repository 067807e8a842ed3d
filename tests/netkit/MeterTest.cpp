#include "platform/netkit/BitRateMeter.h"
#include "platform/netkit/LossMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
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
// here, so a receipt that left the window is forgotten. It keeps every receipt, however many.
class ReferenceLossMeter {
public:
    void add(uint16_t sequence, uint64_t nowMs) {
        int64_t extended = sequence;
        if (started_)
            extended = highest_ + static_cast<int16_t>(sequence - static_cast<uint16_t>(highest_));
        if (!started_ || extended > highest_)
            highest_ = extended;
        started_ = true;
        forget(nowMs);
        if (sequences_.insert(extended).second)
            receipts_.push_back({nowMs, extended});
    }
    double fraction(uint64_t nowMs) {
        forget(nowMs);
        if (sequences_.empty())
            return 0.0;
        const double expected =
            static_cast<double>(*sequences_.rbegin() - *sequences_.begin() + 1);
        return (expected - static_cast<double>(sequences_.size())) / expected;
    }
    size_t kept() const { return receipts_.size(); }

private:
    using Receipt = std::pair<uint64_t, int64_t>;  // tick, extended sequence

    void forget(uint64_t nowMs) {
        while (!receipts_.empty() && receipts_.front().first + LossMeter::kWindowMs <= nowMs) {
            sequences_.erase(receipts_.front().second);
            receipts_.pop_front();
        }
    }

    bool started_ = false;
    int64_t highest_ = 0;
    std::deque<Receipt> receipts_;  // in arrival order, so in tick order
    std::set<int64_t> sequences_;   // those of receipts_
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

// Traffic a session sees in use, each as fast as a peer's pacer and copies allow, keeps the
// one-second figure: the meter agrees with the plain rule, which keeps every receipt.
TEST(LossMeter, KeepsTheOneSecondFigureForTrafficInUse) {
    struct Case {
        const char* what;
        int packetsPerSecond;
        int seconds;
        int lossEvery;       // every n-th sequence is lost (0: none)
        int swapEvery;       // every n-th pair arrives swapped (0: none)
        int duplicateEvery;  // every n-th packet comes twice (0: none)
        int burst;           // packets received at one instant
        uint16_t first;
    };
    const Case cases[] = {
        {"idle probes and echoes", 20, 3, 0, 0, 0, 1, 100},
        {"a join's message list in one burst every second", 700, 3, 9, 0, 0, 700, 65000},
        {"full fragments at the pacer's rate, lossy", 2407, 3, 20, 29, 0, 1, 0},
        {"the same with the peer's copies", 3781, 2, 3, 41, 11, 1, 40000},
        {"transfers both ways with the acknowledgements", 6300, 2, 10, 53, 0, 10, 65535},
        {"just below the cap within one second", 8100, 2, 4, 0, 0, 100, 1},
    };
    for (const Case& c : cases) {
        LossMeter meter;
        ReferenceLossMeter reference;
        uint16_t next = c.first;
        const int packets = c.packetsPerSecond * c.seconds;
        for (int i = 0; i < packets; ++i) {
            // Bursts share the instant of their first packet.
            const int burstStart = i - i % c.burst;
            const uint64_t now =
                5000 + static_cast<uint64_t>(burstStart) * 1000 / c.packetsPerSecond;
            if (c.lossEvery != 0 && i % c.lossEvery == 0)
                ++next;
            uint16_t sequence = next++;
            if (c.swapEvery != 0 && i % c.swapEvery == 0)
                sequence = static_cast<uint16_t>(sequence + 1);
            else if (c.swapEvery != 0 && i % c.swapEvery == 1)
                sequence = static_cast<uint16_t>(sequence - 1);
            const int copies = c.duplicateEvery != 0 && i % c.duplicateEvery == 0 ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy) {
                meter.add(sequence, now);
                reference.add(sequence, now);
            }
            ASSERT_DOUBLE_EQ(meter.fraction(now), reference.fraction(now))
                << c.what << ", packet " << i;
            ASSERT_EQ(meter.receiptsKept(), reference.kept()) << c.what << ", packet " << i;
        }
    }
}

// A flood keeps at most the cap of receipts and measures its newest ones; a second later the
// meter counts afresh.
TEST(LossMeter, StaysBoundedUnderAFlood) {
    struct Case {
        const char* what;
        int packets;
        int step;              // from one sequence to the next
        int packetsPerMs;      // 0: all at one instant
        double loss;           // over the newest kMaxReceipts receipts
    };
    const double cap = static_cast<double>(LossMeter::kMaxReceipts);
    const Case cases[] = {
        {"in order at one instant", 200000, 1, 0, 0.0},
        {"every other one lost at one instant", 100000, 2, 0, (cap - 1) / (2 * cap - 1)},
        {"in order over a second", 100000, 1, 100, 0.0},
        {"two of three lost over a second", 100000, 3, 100, 2 * (cap - 1) / (3 * cap - 2)},
        {"one sequence over and over", 100000, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        LossMeter meter;
        uint16_t sequence = 7;
        uint64_t now = 5000;
        size_t mostKept = 0;
        for (int i = 0; i < c.packets; ++i) {
            if (c.packetsPerMs != 0 && i % c.packetsPerMs == 0)
                ++now;
            meter.add(sequence, now);
            sequence = static_cast<uint16_t>(sequence + c.step);
            mostKept = std::max(mostKept, meter.receiptsKept());
        }
        EXPECT_LE(mostKept, LossMeter::kMaxReceipts) << c.what;
        EXPECT_DOUBLE_EQ(meter.fraction(now), c.loss) << c.what;
        now += LossMeter::kWindowMs;
        for (int i = 0; i < 10; ++i)
            meter.add(static_cast<uint16_t>(sequence + 2 * i), now);
        EXPECT_EQ(meter.receiptsKept(), 10u) << c.what;
        EXPECT_DOUBLE_EQ(meter.fraction(now), 9.0 / 19.0) << c.what;
    }
}
