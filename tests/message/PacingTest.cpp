#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"
#include "transport/ReceiveWindow.h"
#include "transport/RttEstimator.h"
#include "transport/SendPacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvo;

namespace {

MessagePacket* dataPacket(int64_t sequence, bool marker, const std::string& body = "x",
                          uint8_t type = MessagePacket::kTypeSignal) {
    MessagePacket* packet =
        MessagePacket::create(type, body.data(), body.size(), RtpPacket::kPackModeWire);
    MessagePacketHeader header;
    header.type = type;
    header.marker = marker;
    header.sequence = static_cast<uint64_t>(sequence);
    packet->setHeader(header);
    return packet;
}

// Offers a packet and drops the caller's reference.
bool offer(ReceiveWindow& window, MessagePacket* packet) {
    const bool accepted = window.accept(packet);
    packet->Release();
    return accepted;
}

std::string bodyOf(MessagePacket* packet) {
    return std::string(reinterpret_cast<const char*>(packet->body()), packet->bodySize());
}

// A window whose `next` is already at `next`, with every message delivered.
void advanceTo(ReceiveWindow& window, int64_t next) {
    for (int64_t s = window.next(); s < next; ++s)
        offer(window, dataPacket(s, true));
    while (MessagePacket* message = window.takeMessage())
        message->Release();
}

} // namespace

TEST(SendPacer, StartsWithFiveMillisecondsAndHoldsAtMostOneSecond) {
    SendPacer pacer;
    pacer.setRate(16384000);
    pacer.setRate(-1);  // ignored
    EXPECT_DOUBLE_EQ(pacer.rate(), 16384000);
    pacer.consume(1000);  // before the first credit: nothing changes
    EXPECT_DOUBLE_EQ(pacer.credit(10000), 81920);
    pacer.consume(81920);
    EXPECT_DOUBLE_EQ(pacer.credit(10000), 0);
    EXPECT_DOUBLE_EQ(pacer.credit(10001), 16384);
    pacer.consume(40000);  // overspent: no negative credit
    EXPECT_DOUBLE_EQ(pacer.credit(10001), 0);
    EXPECT_DOUBLE_EQ(pacer.credit(70000), 16384000);  // after an idle minute
}

TEST(RttEstimator, SmoothsSamplesAndBoundsTheTimeout) {
    RttEstimator rtt;
    EXPECT_EQ(rtt.smoothed(), 100);
    EXPECT_EQ(rtt.timeout(), 100);
    rtt.addSample(0);  // srtt 1, rttvar 0
    EXPECT_EQ(rtt.smoothed(), 1);
    EXPECT_EQ(rtt.timeout(), 21);
    rtt.addSample(100);  // srtt 13.375, rttvar 24.75
    EXPECT_EQ(rtt.smoothed(), 13);
    EXPECT_EQ(rtt.timeout(), 109);

    RttEstimator slow;
    slow.addSample(990);  // srtt 990, rttvar 495
    EXPECT_EQ(slow.timeout(), 999);
    RttEstimator steady;
    steady.addSample(400);  // rttvar 200
    steady.addSample(40);   // err -360: rttvar moves by (360 - 200) / 32 = 5
    EXPECT_EQ(steady.smoothed(), 355);
    EXPECT_EQ(steady.timeout(), 999);  // 355 + 4 x 205 = 1175, capped
    steady.addSample(355);  // err 0: rttvar 205 - 205 / 4 = 153.75
    EXPECT_EQ(steady.timeout(), 355 + 4 * 153);
}

TEST(RttEstimator, SmallVariationKeepsTheTwentyMillisecondFloor) {
    RttEstimator rtt;
    rtt.addSample(2);  // srtt 2, rttvar 1
    rtt.addSample(2);  // err 0: rttvar 0.75
    EXPECT_EQ(rtt.timeout(), 22);
    rtt.addSample(1);  // err -1, a 1 > 0.75: rttvar + 0.25/32
    EXPECT_EQ(rtt.smoothed(), 1);  // 1.875 truncated
}

TEST(ReceiveWindow, RefusesOutsideTheWindowAndDuplicates) {
    ReceiveWindow window;
    advanceTo(window, 10);
    EXPECT_FALSE(offer(window, dataPacket(9, true)));
    EXPECT_FALSE(offer(window, dataPacket(1000010, true)));
    EXPECT_TRUE(offer(window, dataPacket(1000009, true)));
    EXPECT_FALSE(offer(window, dataPacket(1000009, true)));
    EXPECT_FALSE(offer(window, dataPacket(10, true, "x", MessagePacket::kTypeAck)));
    EXPECT_TRUE(offer(window, dataPacket(10, true, "x", MessagePacket::kTypeData)));
    EXPECT_EQ(window.next(), 11);
}

TEST(ReceiveWindow, AdvancesOverContiguousPacketsAndAcknowledgesTheRest) {
    ReceiveWindow window;
    advanceTo(window, 10);
    for (int64_t s : {11, 12, 14})
        ASSERT_TRUE(offer(window, dataPacket(s, true)));
    EXPECT_EQ(window.next(), 10);
    ASSERT_TRUE(offer(window, dataPacket(10, true)));
    EXPECT_EQ(window.next(), 13);
    MessagePacketHeader header;
    header.type = 77;
    window.fillAck(&header);
    EXPECT_EQ(header.type, MessagePacket::kTypeAck);
    EXPECT_EQ(header.ackBase, 13u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(header.ackFlags[i], i == 1) << i;
}

TEST(ReceiveWindow, GapReportBaseStaysAheadOfNext) {
    ReceiveWindow window;
    advanceTo(window, 40);
    ASSERT_TRUE(offer(window, dataPacket(72, true)));
    MessagePacketHeader header;
    header.type = MessagePacket::kTypeGapReport;
    window.fillAckFrom(70, &header);
    EXPECT_EQ(header.type, MessagePacket::kTypeGapReport);
    EXPECT_EQ(header.ackBase, 70u);
    EXPECT_TRUE(header.ackFlags[2]);
    window.fillAckFrom(30, &header);
    EXPECT_EQ(header.type, MessagePacket::kTypeAck);
    EXPECT_EQ(header.ackBase, 40u);
    EXPECT_TRUE(header.ackFlags[32]);
}

TEST(ReceiveWindow, JoinsFragmentsOnlyOnceTheMarkerArrived) {
    ReceiveWindow window;
    advanceTo(window, 5);
    ASSERT_TRUE(offer(window, dataPacket(5, false, "ab")));
    ASSERT_TRUE(offer(window, dataPacket(7, true, "ef", MessagePacket::kTypeApi)));
    EXPECT_EQ(window.takeMessage(), nullptr);  // 6 missing
    ASSERT_TRUE(offer(window, dataPacket(6, false, "cd")));
    EXPECT_EQ(window.next(), 8);
    MessagePacket* message = window.takeMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(bodyOf(message), "abcdef");
    EXPECT_EQ(message->type(), MessagePacket::kTypeApi);
    EXPECT_EQ(message->kitPacket()->packMode(), RtpPacket::kPackModeContainer);
    message->Release();
    EXPECT_EQ(window.heldCount(), 0u);
    EXPECT_EQ(window.takeMessage(), nullptr);

    for (int64_t s : {8, 9, 10})
        ASSERT_TRUE(offer(window, dataPacket(s, false)));
    EXPECT_EQ(window.takeMessage(), nullptr);  // no marker yet: all three kept
    EXPECT_EQ(window.heldCount(), 3u);
}

TEST(ReceiveWindow, SinglePacketMessagesComeOutInOrder) {
    ReceiveWindow window;
    ASSERT_TRUE(offer(window, dataPacket(1, true, "second")));
    ASSERT_TRUE(offer(window, dataPacket(0, true, "first")));
    MessagePacket* first = window.takeMessage();
    MessagePacket* second = window.takeMessage();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(bodyOf(first), "first");
    EXPECT_EQ(bodyOf(second), "second");
    first->Release();
    second->Release();
}

TEST(ReceiveWindow, BoundsWhatItHolds) {
    ReceiveWindow window;
    // Out-of-order packets beyond `next` stop at the packet bound...
    for (size_t i = 0; i < ReceiveWindow::kMaxPackets; ++i)
        ASSERT_TRUE(offer(window, dataPacket(static_cast<int64_t>(i) + 1, true)));
    EXPECT_FALSE(offer(window, dataPacket(ReceiveWindow::kMaxPackets + 1, true)));
    // ...but the packet at `next` still gets in, so the window drains.
    ASSERT_TRUE(offer(window, dataPacket(0, true)));
    size_t delivered = 0;
    while (MessagePacket* message = window.takeMessage()) {
        message->Release();
        ++delivered;
    }
    EXPECT_EQ(delivered, ReceiveWindow::kMaxPackets + 1);

    // The byte bound: big fragments of one unfinished message.
    ReceiveWindow bytes;
    const std::string big(60000, 'b');
    size_t accepted = 0;
    for (int64_t s = 0; s < 400; ++s)
        accepted += offer(bytes, dataPacket(s, false, big)) ? 1 : 0;
    EXPECT_EQ(accepted, ReceiveWindow::kMaxBytes / big.size());
}
