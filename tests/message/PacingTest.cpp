/*
 * Checks the arithmetic and bookkeeping under a message session without sockets or threads: the
 * send credit, the round-trip estimate and the window that reorders, joins and bounds incoming
 * packets. Time is passed in as plain numbers, so the expected values are exact. The window tests
 * build packets with dataPacket, hand them over through offer and take finished messages out with
 * takeMessage. References matter throughout: offer gives up the caller's reference, and a message
 * that was taken must be released by the test.
 */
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

// Returns a packet whose one reference belongs to the caller; offer is what normally releases it.
// The type goes into the header again because that header is set after creation.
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
    // Released whether or not the packet was accepted, so a refused one does not leak. A packet
    // the window keeps lives on through the window's own reference.
    packet->Release();
    return accepted;
}

std::string bodyOf(MessagePacket* packet) {
    // Copies the bytes, so the string stays valid after the message is released.
    return std::string(reinterpret_cast<const char*>(packet->body()), packet->bodySize());
}

// A window whose `next` is already at `next`, with every message delivered.
void advanceTo(ReceiveWindow& window, int64_t next) {
    // Starts at the window's own `next`, so a window already at or past the target is offered
    // nothing. Each packet carries a marker and is a complete message.
    for (int64_t s = window.next(); s < next; ++s)
        offer(window, dataPacket(s, true));
    // Draining matters: messages left inside would count as held and come out ahead of the ones a
    // test looks for.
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
    // The first call grants 5 ms of the rate: 16384000 x 5 / 1000 = 81920.
    EXPECT_DOUBLE_EQ(pacer.credit(10000), 81920);
    pacer.consume(81920);
    EXPECT_DOUBLE_EQ(pacer.credit(10000), 0);
    // One millisecond later: 16384000 / 1000 = 16384.
    EXPECT_DOUBLE_EQ(pacer.credit(10001), 16384);
    pacer.consume(40000);  // overspent: no negative credit
    // The same time as the call before, so nothing new accrues and the overspending shows as zero.
    EXPECT_DOUBLE_EQ(pacer.credit(10001), 0);
    // 59999 ms have passed, but the credit is capped at one second's worth, which equals the rate.
    EXPECT_DOUBLE_EQ(pacer.credit(70000), 16384000);  // after an idle minute
}

TEST(RttEstimator, SmoothsSamplesAndBoundsTheTimeout) {
    RttEstimator rtt;
    // Both start at 100 ms and hold until the first sample replaces them.
    EXPECT_EQ(rtt.smoothed(), 100);
    EXPECT_EQ(rtt.timeout(), 100);
    rtt.addSample(0);  // srtt 1, rttvar 0
    EXPECT_EQ(rtt.smoothed(), 1);
    // The variation term has a floor of 20 ms, so the time-out is 1 + 20.
    EXPECT_EQ(rtt.timeout(), 21);
    rtt.addSample(100);  // srtt 13.375, rttvar 24.75
    EXPECT_EQ(rtt.smoothed(), 13);
    // Both values are truncated before they are combined: 13 + 4 x 24 = 109, not 13.375 + 4 x
    // 24.75 = 112.375.
    EXPECT_EQ(rtt.timeout(), 109);

    RttEstimator slow;
    slow.addSample(990);  // srtt 990, rttvar 495
    // 990 + 4 x 495 would be 2970; the cap is 999.
    EXPECT_EQ(slow.timeout(), 999);
    RttEstimator steady;
    steady.addSample(400);  // rttvar 200
    steady.addSample(40);   // err -360: rttvar moves by (360 - 200) / 32 = 5
    // 400 - 360 / 8 = 355.
    EXPECT_EQ(steady.smoothed(), 355);
    EXPECT_EQ(steady.timeout(), 999);  // 355 + 4 x 205 = 1175, capped
    steady.addSample(355);  // err 0: rttvar 205 - 205 / 4 = 153.75
    // 153.75 is truncated to 153, giving 967, which is just below the cap.
    EXPECT_EQ(steady.timeout(), 355 + 4 * 153);
}

TEST(RttEstimator, SmallVariationKeepsTheTwentyMillisecondFloor) {
    RttEstimator rtt;
    rtt.addSample(2);  // srtt 2, rttvar 1
    rtt.addSample(2);  // err 0: rttvar 0.75
    // Four times the variation is at most 3 here, so the floor decides: 2 + 20.
    EXPECT_EQ(rtt.timeout(), 22);
    rtt.addSample(1);  // err -1, a 1 > 0.75: rttvar + 0.25/32
    EXPECT_EQ(rtt.smoothed(), 1);  // 1.875 truncated
}

TEST(ReceiveWindow, RefusesOutsideTheWindowAndDuplicates) {
    ReceiveWindow window;
    advanceTo(window, 10);
    EXPECT_FALSE(offer(window, dataPacket(9, true)));
    // The window covers 1000000 sequences from `next`: with 10 as the start, 1000009 is the last
    // one inside.
    EXPECT_FALSE(offer(window, dataPacket(1000010, true)));
    EXPECT_TRUE(offer(window, dataPacket(1000009, true)));
    EXPECT_FALSE(offer(window, dataPacket(1000009, true)));
    // Refused for its type, and the refusal leaves sequence 10 free, as the next line shows.
    EXPECT_FALSE(offer(window, dataPacket(10, true, "x", MessagePacket::kTypeAck)));
    EXPECT_TRUE(offer(window, dataPacket(10, true, "x", MessagePacket::kTypeData)));
    EXPECT_EQ(window.next(), 11);
}

TEST(ReceiveWindow, AdvancesOverContiguousPacketsAndAcknowledgesTheRest) {
    ReceiveWindow window;
    advanceTo(window, 10);
    // Sequence 10 is missing, so `next` cannot move although three packets are held.
    for (int64_t s : {11, 12, 14})
        ASSERT_TRUE(offer(window, dataPacket(s, true)));
    EXPECT_EQ(window.next(), 10);
    ASSERT_TRUE(offer(window, dataPacket(10, true)));
    // Filling the gap carries `next` over 11 and 12 and stops at 13, which has not arrived.
    EXPECT_EQ(window.next(), 13);
    MessagePacketHeader header;
    // A value that fillAck has to overwrite.
    header.type = 77;
    window.fillAck(&header);
    EXPECT_EQ(header.type, MessagePacket::kTypeAck);
    EXPECT_EQ(header.ackBase, 13u);
    // Flag i stands for sequence base + i, so the held 14 is flag 1 above base 13.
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
    // 72 - 70 = 2.
    EXPECT_TRUE(header.ackFlags[2]);
    // A base below `next` is raised to 40 and the type turns into a plain acknowledgement, so 72
    // is now flag 32.
    window.fillAckFrom(30, &header);
    EXPECT_EQ(header.type, MessagePacket::kTypeAck);
    EXPECT_EQ(header.ackBase, 40u);
    EXPECT_TRUE(header.ackFlags[32]);
}

TEST(ReceiveWindow, JoinsFragmentsOnlyOnceTheMarkerArrived) {
    ReceiveWindow window;
    advanceTo(window, 5);
    ASSERT_TRUE(offer(window, dataPacket(5, false, "ab")));
    // The marker fragment arrives ahead of 6, so the message has its end but not its middle.
    ASSERT_TRUE(offer(window, dataPacket(7, true, "ef", MessagePacket::kTypeApi)));
    EXPECT_EQ(window.takeMessage(), nullptr);  // 6 missing
    ASSERT_TRUE(offer(window, dataPacket(6, false, "cd")));
    EXPECT_EQ(window.next(), 8);
    MessagePacket* message = window.takeMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(bodyOf(message), "abcdef");
    // Only the marker fragment was sent with this type, so the joined message takes its type from
    // there and not from the first fragment.
    EXPECT_EQ(message->type(), MessagePacket::kTypeApi);
    // The fragments were created in wire mode; the joined packet is a new one in container mode.
    EXPECT_EQ(message->kitPacket()->packMode(), RtpPacket::kPackModeContainer);
    message->Release();
    // Taking the message also removes its fragments from the window.
    EXPECT_EQ(window.heldCount(), 0u);
    EXPECT_EQ(window.takeMessage(), nullptr);

    for (int64_t s : {8, 9, 10})
        ASSERT_TRUE(offer(window, dataPacket(s, false)));
    EXPECT_EQ(window.takeMessage(), nullptr);  // no marker yet: all three kept
    EXPECT_EQ(window.heldCount(), 3u);
}

TEST(ReceiveWindow, SinglePacketMessagesComeOutInOrder) {
    ReceiveWindow window;
    // Offered in reverse, so the order coming out must follow the sequences and not the arrivals.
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
    // The out-of-order packets that filled the bound, plus the one at `next` that was let in above
    // it.
    EXPECT_EQ(delivered, ReceiveWindow::kMaxPackets + 1);

    // The byte bound: big fragments of one unfinished message.
    ReceiveWindow bytes;
    const std::string big(60000, 'b');
    size_t accepted = 0;
    for (int64_t s = 0; s < 400; ++s)
        accepted += offer(bytes, dataPacket(s, false, big)) ? 1 : 0;
    // Whole fragments only, hence the integer division. The 400 offers reach the bound as long as
    // kMaxBytes is below 400 x 60000 = 24000000.
    EXPECT_EQ(accepted, ReceiveWindow::kMaxBytes / big.size());
}

TEST(ReceiveWindow, DropsAMessageThatOutgrowsTheBoundAndMovesPastIt) {
    struct Case {
        size_t fragments;
        bool headLast;  // the first fragment comes last, so `next` jumps over all of them
        bool delivered;
    } cases[] = {
        {ReceiveWindow::kMaxPackets, false, true},
        {ReceiveWindow::kMaxPackets, true, true},
        {ReceiveWindow::kMaxPackets + 1, false, false},
        {ReceiveWindow::kMaxPackets + 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fragments << (c.headLast ? " head last" : ""));
        ReceiveWindow window;
        const int64_t count = static_cast<int64_t>(c.fragments);
        // With the head last, the loop starts at 1 and leaves the gap at 0 open. The marker goes
        // on the final fragment either way.
        for (int64_t s = c.headLast ? 1 : 0; s < count; ++s)
            offer(window, dataPacket(s, s + 1 == count));
        if (c.headLast)
            offer(window, dataPacket(0, false));
        // `next` passes the whole message even when it is dropped; otherwise the stream would
        // stall there.
        EXPECT_EQ(window.next(), count);
        MessagePacket* message = window.takeMessage();
        EXPECT_EQ(message != nullptr, c.delivered);
        if (message) {
            // The bodies are one byte each, so the size equals the number of fragments.
            EXPECT_EQ(message->bodySize(), c.fragments);
            message->Release();
        }
        EXPECT_EQ(window.heldCount(), 0u);
        // Dropping a message loses data the sender believes delivered, so the window reports
        // damage in just those cases.
        EXPECT_EQ(window.damaged(), !c.delivered);
        // The next message after it is delivered.
        ASSERT_TRUE(offer(window, dataPacket(count, true, "after")));
        message = window.takeMessage();
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(bodyOf(message), "after");
        message->Release();
    }
}

TEST(ReceiveWindow, TheByteBoundHoldsExactly) {
    constexpr int64_t kFragments = 512;
    // kMaxBytes must divide evenly by 512, or the joined size checked below would fall short of
    // it.
    const std::string fragment(ReceiveWindow::kMaxBytes / kFragments, 'q');
    // With oneMore the marker is withheld from fragment 511, so the message sits exactly at the
    // bound unfinished and one further byte tips it over.
    for (const bool oneMore : {false, true}) {
        ReceiveWindow window;
        for (int64_t s = 0; s < kFragments; ++s)
            ASSERT_TRUE(offer(window, dataPacket(s, s + 1 == kFragments && !oneMore, fragment)));
        if (oneMore) {
            EXPECT_FALSE(offer(window, dataPacket(kFragments, true)));
        }
        MessagePacket* message = window.takeMessage();
        EXPECT_EQ(message != nullptr, !oneMore);
        if (message) {
            EXPECT_EQ(message->bodySize(), ReceiveWindow::kMaxBytes);
            message->Release();
        }
        EXPECT_EQ(window.droppedMessages(), oneMore ? 1u : 0u);
        EXPECT_EQ(window.heldCount(), 0u);
    }
}

TEST(ReceiveWindow, FragmentsAfterTheOverflowGoWithTheDroppedMessage) {
    ReceiveWindow window;
    const int64_t overflow = static_cast<int64_t>(ReceiveWindow::kMaxPackets);
    // Sequence kMaxPackets is the fragment that overflows. The two after it, the last with the
    // marker, still belong to the same message.
    for (int64_t s = 0; s <= overflow + 2; ++s)
        offer(window, dataPacket(s, s == overflow + 2));
    EXPECT_EQ(window.next(), overflow + 3);
    EXPECT_EQ(window.heldCount(), 0u);
    // Counted once per message, not once per fragment thrown away.
    EXPECT_EQ(window.droppedMessages(), 1u);
    ASSERT_TRUE(offer(window, dataPacket(overflow + 3, true, "next")));
    MessagePacket* message = window.takeMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(bodyOf(message), "next");
    message->Release();
}

TEST(ReceiveWindow, AResentFragmentWithOtherContentsMarksItDamaged) {
    struct Case {
        int64_t sequence;
        bool marker;
        std::string body;
        bool damaged;
    } cases[] = {
        {6, false, "b", false},  // a plain resend
        {6, false, "B", true},
        {6, true, "b", true},
        {9, true, "z", false},  // beyond: waits
        {12, true, "d", false},
        {12, true, "D", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        ReceiveWindow window;
        advanceTo(window, 5);
        // Bodies are "a", "b" and "c" for 5, 6 and 7. Without a marker they stay held, although
        // `next` has moved on to 8.
        for (int64_t s : {5, 6, 7})
            ASSERT_TRUE(offer(window, dataPacket(s, false, std::string(1, char('a' + s - 5)))));
        // Held beyond the gap at 8, so the table also covers a resend of a packet that `next` has
        // not reached.
        ASSERT_TRUE(offer(window, dataPacket(12, true, "d")));
        // The result is ignored because a resend is refused whether it matches or not. What counts
        // is that a different body or a different marker flag sets damaged().
        offer(window, dataPacket(c.sequence, c.marker, c.body));
        EXPECT_EQ(window.damaged(), c.damaged);
    }
}
