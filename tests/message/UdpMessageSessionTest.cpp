#include "platform/thread/ManualTickSource.h"
#include "platform/netkit/Reactor.h"
#include "tests/support/MessageDatagram.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/RecordingMessageObserver.h"
#include "tests/support/WaitUntil.h"
#include "transport/MessagePacket.h"
#include "transport/ReceiveWindow.h"
#include "transport/UdpMessageSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace orvo;
using Records = RecordingMessageObserver::Records;

namespace {

MessagePacketHeader headerOf(uint8_t type, uint64_t sequence, uint64_t stamp = 0) {
    MessagePacketHeader header;
    header.type = type;
    header.marker = true;
    header.sequence = sequence;
    header.setStamp(stamp);
    return header;
}

constexpr uint64_t kBarrierSequence = 424242;

// A session on a manual clock (its timer runs only when the test says so) against a raw peer.
struct UdpMessageSessionTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(reactor.start()); }
    void TearDown() override {
        if (session) {
            session->fini();
            session->Release();
        }
        reactor.stop();
        observer->Release();
    }

    // A fresh peer, observer and session for the next case of a table.
    void renew() {
        TearDown();
        peer = std::make_unique<RawUdpPeer>();
        observer = new RecordingMessageObserver();
        session = UdpMessageSession::create();
        peerRtpSequence = 0;
        SetUp();
    }
    // Opens the session and learns its port from the first probe.
    void start(uint32_t timeoutSeconds = 10) {
        ASSERT_TRUE(session->init(observer, &reactor, "127.0.0.1", peer->port(), "127.0.0.1",
                                  timeoutSeconds));
        ASSERT_TRUE(observer->waitFor([&](const Records& r) { return r.oks == 1; }));
        // The first timer point: the clock's first multiple of 5 ms at least 5 ms on.
        const uint64_t period = UdpMessageSession::kTimerPeriodMs;
        advance((tick.nowMs() + 2 * period - 1) / period * period - tick.nowMs());
        const MessageDatagram probe = next();
        ASSERT_EQ(probe.header.type, MessagePacket::kTypeProbe);
        sessionPort = peer->lastSender();
    }
    // Moves the clock and runs the timer once.
    void advance(uint64_t ms) {
        tick.advance(ms);
        reactor.runDueTimers();
    }
    // Runs the timer every 5 ms for `ms`.
    void step(uint64_t ms) {
        for (uint64_t t = 0; t < ms; t += UdpMessageSession::kTimerPeriodMs)
            advance(UdpMessageSession::kTimerPeriodMs);
    }
    MessageDatagram next() { return MessageDatagram::decode(peer->receive()); }
    void send(const MessagePacketHeader& header, const std::string& body = "x") {
        peer->sendTo(sessionPort, MessageDatagram::encode(header, body, peerRtpSequence++));
    }
    // Everything the session sent before it echoed a probe of the peer->
    std::vector<MessageDatagram> untilBarrier() {
        send(headerOf(MessagePacket::kTypeProbe, kBarrierSequence));
        std::vector<MessageDatagram> seen;
        for (MessageDatagram d = next(); d.header.type != 0; d = next()) {
            if (d.header.type == MessagePacket::kTypeProbeEcho &&
                d.header.sequence == kBarrierSequence)
                return seen;
            seen.push_back(d);
        }
        ADD_FAILURE() << "no echo of the barrier probe";
        return seen;
    }
    static size_t countType(const std::vector<MessageDatagram>& seen, uint8_t type) {
        size_t count = 0;
        for (const MessageDatagram& d : seen)
            count += d.header.type == type;
        return count;
    }
    // Like untilBarrier, but also done when the session has reported a close (it then echoes
    // nothing); false when neither came.
    bool barrierOrClose() {
        send(headerOf(MessagePacket::kTypeProbe, kBarrierSequence));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            const MessageDatagram d = MessageDatagram::decode(peer->receive(20));
            if (d.header.type == MessagePacket::kTypeProbeEcho &&
                d.header.sequence == kBarrierSequence)
                return true;
            if (!observer->snapshot().closeCodes.empty())
                return true;
        }
        return false;
    }
    // Acknowledgement fields pointing at `ackBase`, flags for the sequences in `received`.
    MessagePacketHeader ack(uint64_t ackBase, uint64_t stamp,
                            const std::set<uint64_t>& received = {}) {
        MessagePacketHeader header = headerOf(MessagePacket::kTypeAck, 0, stamp);
        header.ackBase = ackBase;
        for (uint64_t s : received)
            header.ackFlags[s - ackBase] = true;
        return header;
    }

    ManualTickSource tick;
    Reactor reactor{{1, &tick, true}};
    std::unique_ptr<RawUdpPeer> peer = std::make_unique<RawUdpPeer>();
    RecordingMessageObserver* observer = new RecordingMessageObserver();
    UdpMessageSession* session = UdpMessageSession::create();
    uint16_t sessionPort = 0;
    uint16_t peerRtpSequence = 0;
};

TEST_F(UdpMessageSessionTest, InitRefusesBadArgumentsAndASecondInit) {
    const std::string longAddress(64, '1');
    struct Case {
        bool observer, reactor;
        std::string remote;
        uint16_t port;
        std::string local;
    } cases[] = {
        {false, true, "127.0.0.1", 9, ""},
        {true, false, "127.0.0.1", 9, ""},
        {true, true, "", 9, ""},
        {true, true, "127.0.0.1", 0, ""},
        {true, true, longAddress, 9, ""},
        {true, true, "127.0.0.1", 9, longAddress},
        {true, true, "not-an-address", 9, ""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(session->init(c.observer ? observer : nullptr, c.reactor ? &reactor : nullptr,
                                   c.remote, c.port, c.local, 10))
            << c.remote << ":" << c.port;
        EXPECT_FALSE(session->isInitialised());
    }
    EXPECT_FALSE(session->sendSignal("x", 1));
    start();
    EXPECT_FALSE(session->init(observer, &reactor, "127.0.0.1", peer->port(), "", 10));
    session->fini();
    EXPECT_FALSE(session->init(observer, &reactor, "127.0.0.1", peer->port(), "", 10));
    EXPECT_FALSE(session->closeGracefully());
}

TEST_F(UdpMessageSessionTest, CutsMessagesIntoFragmentsOfAtMost851Bytes) {
    start();
    struct Case {
        size_t size;
        size_t count, first, last;
    } cases[] = {
        {1, 1, 1, 1},
        {850, 1, 850, 850},
        {851, 2, 426, 425},
        {1000, 2, 501, 499},
        {1700, 2, 851, 849},
        {723349, 851, 850, 849},
        // Here the usual split would leave nothing for the last fragment.
        {723350, 851, 850, 850},
    };
    uint64_t nextSequence = 0;
    for (const Case& c : cases) {
        std::string message(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i)
            message[i] = static_cast<char>(i * 7 + c.size);
        ASSERT_TRUE(session->sendSignal(message.data(), message.size()));
        // Fragments beyond the pacer's credit follow on later ticks.
        std::map<uint64_t, MessageDatagram> fragments;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fragments.size() < c.count && std::chrono::steady_clock::now() < deadline) {
            for (const MessageDatagram& d : untilBarrier())
                if (d.isData())
                    fragments.emplace(d.header.sequence, d);
            advance(UdpMessageSession::kTimerPeriodMs);
        }
        ASSERT_EQ(fragments.size(), c.count) << c.size;
        EXPECT_EQ(fragments.begin()->first, nextSequence);
        EXPECT_EQ(fragments.rbegin()->first, nextSequence + c.count - 1);
        std::string joined;
        for (const auto& entry : fragments) {
            const bool last = entry.first == fragments.rbegin()->first;
            EXPECT_EQ(entry.second.header.marker, last);
            EXPECT_EQ(entry.second.body.size(), last ? c.last : c.first) << c.size;
            EXPECT_EQ(entry.second.header.type, MessagePacket::kTypeSignal);
            joined += entry.second.body;
        }
        EXPECT_EQ(joined, message);
        // Acknowledge everything so the next case starts clean.
        nextSequence += c.count;
        send(ack(nextSequence, 0));
        untilBarrier();
    }
}

TEST_F(UdpMessageSessionTest, RefusesEmptyAndOverlongMessages) {
    start();
    const std::string largest(UdpMessageSession::kMaxMessageBytes, 'm');
    EXPECT_FALSE(session->sendSignal(nullptr, 1));
    EXPECT_FALSE(session->sendApi("x", 0));
    EXPECT_FALSE(session->sendApi(largest.data(), largest.size() + 1));
    EXPECT_TRUE(session->sendApi(largest.data(), largest.size()));
}

TEST_F(UdpMessageSessionTest, FullAt380UnacknowledgedUntilAnAckClearsOne) {
    start();
    for (size_t i = 0; i < UdpMessageSession::kMaxUnacked; ++i)
        ASSERT_TRUE(session->sendSignal("m", 1));
    bool full = false;
    EXPECT_FALSE(session->sendSignal("m", 1, &full));
    EXPECT_TRUE(full);
    EXPECT_EQ(countType(untilBarrier(), MessagePacket::kTypeSignal), 380u);

    // A selective acknowledgement keeps the entry until the cumulative one passes it.
    send(ack(0, 0, {0}));
    untilBarrier();
    EXPECT_EQ(observer->snapshot().sends, 0);
    EXPECT_FALSE(session->sendSignal("m", 1, &full));
    EXPECT_TRUE(full);

    send(ack(1, 0));
    ASSERT_TRUE(observer->waitFor([&](const Records& r) { return r.sends == 1; }));
    EXPECT_TRUE(session->sendSignal("m", 1, &full));
    EXPECT_FALSE(full);
}

TEST_F(UdpMessageSessionTest, AcknowledgesEveryDataPacketAndDeliversOnce) {
    start();
    send(headerOf(MessagePacket::kTypeSignal, 0, 777), "hello");
    send(headerOf(MessagePacket::kTypeSignal, 0, 777), "hello");
    const std::vector<MessageDatagram> seen = untilBarrier();
    ASSERT_EQ(countType(seen, MessagePacket::kTypeAck), 2u);
    for (const MessageDatagram& d : seen) {
        EXPECT_EQ(d.header.stamp(), 777u);
        EXPECT_EQ(d.header.ackBase, 1u);
        EXPECT_TRUE(d.header.lossPresent);
    }
    ASSERT_EQ(observer->snapshot().messages.size(), 1u);
    EXPECT_EQ(observer->snapshot().messages[0].body, "hello");
    EXPECT_EQ(observer->snapshot().messages[0].type, MessagePacket::kTypeSignal);

    // An API message in two fragments arrives whole once the first fragment comes.
    MessagePacketHeader tail = headerOf(MessagePacket::kTypeApi, 2);
    MessagePacketHeader head = headerOf(MessagePacket::kTypeApi, 1);
    head.marker = false;
    send(tail, "-tail");
    send(head, "head");
    ASSERT_TRUE(observer->waitFor([&](const Records& r) { return r.messages.size() == 2; }));
    EXPECT_EQ(observer->snapshot().messages[1].body, "head-tail");
    EXPECT_EQ(observer->snapshot().messages[1].type, MessagePacket::kTypeApi);
}

TEST_F(UdpMessageSessionTest, AcknowledgesAMessageOnceItIsHandedUpBehindItsAnswer) {
    // Whether the observer answers from inside the hand-up or not, nothing has left while the
    // message is handed up; then the answer (when there is one) and the acknowledgement, with
    // the fields of the request's arrival.
    struct Case {
        bool answers;
        std::vector<uint8_t> types;
    } cases[] = {
        {false, {MessagePacket::kTypeAck}},
        {true, {MessagePacket::kTypeSignal, MessagePacket::kTypeAck}},
    };
    std::atomic<bool> answers{false};
    std::atomic<int> leftDuringHandUp{0};
    std::atomic<uint64_t> handedUp{0};
    // Reads the peer while the test thread leaves it alone (it waits for handedUp).
    observer->onMessage = [&](UdpMessageSession* s) {
        leftDuringHandUp += !peer->receive(0).empty();
        if (answers) {
            EXPECT_TRUE(s->sendSignal("answer", 6));
        }
        ++handedUp;
    };
    start();
    uint64_t sequence = 0;
    for (const Case& c : cases) {
        answers = c.answers;
        send(headerOf(MessagePacket::kTypeSignal, sequence, 777), "request");
        ++sequence;
        // Read alone, not in a batch with the barrier, so nothing holds its answers back.
        ASSERT_TRUE(waitUntil([&] { return handedUp == sequence; }));
        const std::vector<MessageDatagram> seen = untilBarrier();
        EXPECT_EQ(leftDuringHandUp, 0) << c.answers;
        ASSERT_EQ(seen.size(), c.types.size()) << c.answers;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].header.type, c.types[i]) << c.answers << " " << i;
            EXPECT_EQ(seen[i].header.ackBase, sequence) << c.answers << " " << i;
        }
        EXPECT_EQ(seen.back().header.stamp(), 777u) << c.answers;
        EXPECT_EQ(seen.back().header.sequence, sequence - 1) << c.answers;
    }
    EXPECT_EQ(observer->snapshot().messages.size(), 2u);
}

TEST_F(UdpMessageSessionTest, GapReportOnlyForDataMoreThan32Ahead) {
    start();
    struct Case {
        uint64_t sequence;
        size_t gapReports;
    } cases[] = {{20, 0}, {32, 0}, {40, 1}};
    for (const Case& c : cases) {
        send(headerOf(MessagePacket::kTypeSignal, c.sequence, 555));
        const std::vector<MessageDatagram> seen = untilBarrier();
        EXPECT_EQ(countType(seen, MessagePacket::kTypeAck), 1u) << c.sequence;
        ASSERT_EQ(countType(seen, MessagePacket::kTypeGapReport), c.gapReports) << c.sequence;
        for (const MessageDatagram& d : seen) {
            EXPECT_EQ(d.header.sequence, c.sequence);
            if (d.header.type == MessagePacket::kTypeGapReport) {
                EXPECT_EQ(d.header.ackBase, c.sequence - 32);
                EXPECT_TRUE(d.header.ackFlags[32]);
            } else {
                EXPECT_EQ(d.header.ackBase, 0u);
                EXPECT_TRUE(d.header.ackFlags[c.sequence]);
            }
        }
    }
}

TEST_F(UdpMessageSessionTest, EachControlPacketCarriesOnlyItsOwnFields) {
    // Acknowledgements, gap reports, echoes and byes one after another: none keeps a field of
    // the one before (flags, stamp, sequence, marker, loss).
    start();
    send(headerOf(MessagePacket::kTypeSignal, 40, 555));
    send(headerOf(MessagePacket::kTypeProbe, 7, 999));
    struct Expected {
        uint8_t type;
        uint64_t stamp, sequence, ackBase;
        int flag;  // the one flag set, -1 for none
        bool lossPresent;
    } expected[] = {
        {MessagePacket::kTypeAck, 555, 40, 0, 40, true},
        {MessagePacket::kTypeGapReport, 555, 40, 8, 32, true},
        {MessagePacket::kTypeProbeEcho, 999, 7, 0, 40, true},
        {MessagePacket::kTypeBye, 0, 0, 0, -1, false},
    };
    std::vector<MessageDatagram> seen;
    while (seen.size() < 3)
        seen.push_back(next());
    ASSERT_TRUE(session->closeGracefully());
    seen.push_back(next());
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        const MessagePacketHeader& h = seen[i].header;
        const Expected& e = expected[i];
        EXPECT_EQ(h.type, e.type) << i;
        EXPECT_EQ(h.stamp(), e.stamp) << i;
        EXPECT_EQ(h.sequence, e.sequence) << i;
        EXPECT_EQ(h.ackBase, e.ackBase) << i;
        for (int f = 0; f < 64; ++f)
            EXPECT_EQ(h.ackFlags[f], f == e.flag) << i << " flag " << f;
        EXPECT_FALSE(h.marker) << i;
        EXPECT_EQ(h.lossPresent, e.lossPresent) << i;
        EXPECT_EQ(h.lossPercent, 0) << i;
        EXPECT_EQ(seen[i].body, std::string(1, '\0')) << i;
    }
}

TEST_F(UdpMessageSessionTest, AForgedFragmentRunEndsInAFailureNotInSilence) {
    // Datagrams from the server's address carrying the window's next sequences and no marker,
    // as anyone on the path can send them; then the server's own next message.
    const size_t runs[] = {487, ReceiveWindow::kMaxPackets, ReceiveWindow::kMaxPackets + 1};
    for (const size_t run : runs) {
        SCOPED_TRACE(run);
        renew();
        start();
        send(headerOf(MessagePacket::kTypeSignal, 0), "hello");
        ASSERT_TRUE(observer->waitFor([](const Records& r) { return r.messages.size() == 1; }));
        for (size_t i = 0; i < run; ++i) {
            MessagePacketHeader forged = headerOf(MessagePacket::kTypeSignal, 1 + i);
            forged.marker = false;
            send(forged, "forged");
            // Paced by the echo so that no datagram is lost in the socket buffers.
            if (i % 64 == 63) {
                ASSERT_TRUE(barrierOrClose());
            }
        }
        ASSERT_TRUE(barrierOrClose());
        send(headerOf(MessagePacket::kTypeSignal, 1), "world");
        ASSERT_TRUE(observer->waitFor([](const Records& r) { return !r.closeCodes.empty(); }));
        const Records records = observer->snapshot();
        EXPECT_EQ(records.closeCodes,
                  std::vector<int32_t>{UdpMessageSession::kBrokenStreamCloseCode});
        EXPECT_EQ(records.messages.size(), 1u);  // nothing forged was handed over
        // Finished by the same I/O thread right after the report.
        EXPECT_TRUE(waitUntil([&] { return !session->isInitialised(); }));
    }
}

TEST_F(UdpMessageSessionTest, AnAcknowledgementOfUnsentSequencesBreaksTheSession) {
    struct Case {
        uint8_t type;
        uint64_t ackBase;
        bool breaks;
    } cases[] = {
        {MessagePacket::kTypeAck, 2, false},  // both sent packets
        {MessagePacket::kTypeAck, 3, true},
        {MessagePacket::kTypeProbe, 3, true},
        {MessagePacket::kTypeSignal, 1000, true},
        {MessagePacket::kTypeGapReport, 0, true},  // points 32 above the base
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.type) << " " << c.ackBase);
        renew();
        start();
        ASSERT_TRUE(session->sendSignal("a", 1));
        ASSERT_TRUE(session->sendSignal("b", 1));
        MessagePacketHeader header = headerOf(c.type, 0);
        header.ackBase = c.ackBase;
        send(header);
        ASSERT_TRUE(barrierOrClose());
        if (c.breaks) {
            ASSERT_TRUE(observer->waitFor([](const Records& r) { return !r.closeCodes.empty(); }));
            EXPECT_EQ(observer->snapshot().closeCodes,
                      std::vector<int32_t>{UdpMessageSession::kBrokenStreamCloseCode});
            EXPECT_TRUE(waitUntil([&] { return !session->isInitialised(); }));
        } else {
            EXPECT_TRUE(observer->snapshot().closeCodes.empty());
            EXPECT_TRUE(session->isInitialised());
        }
    }
}

TEST_F(UdpMessageSessionTest, APeerThatAcknowledgesNothingClosesItAfterTheSilenceLimit) {
    for (const bool acknowledged : {false, true}) {
        SCOPED_TRACE(acknowledged);
        renew();
        start();
        const uint64_t sentAt = tick.nowMs();
        ASSERT_TRUE(session->sendSignal("a", 1));
        // The peer keeps talking (the barrier probes), so it is never silent.
        tick.set(sentAt + 14000);
        if (acknowledged)
            send(ack(1, 0));
        untilBarrier();
        tick.set(sentAt + 14999);
        reactor.runDueTimers();
        untilBarrier();
        EXPECT_TRUE(observer->snapshot().closeCodes.empty());
        tick.set(sentAt + 15000);
        reactor.runDueTimers();
        if (acknowledged) {
            EXPECT_TRUE(observer->snapshot().closeCodes.empty());
        } else {
            EXPECT_EQ(observer->snapshot().closeCodes,
                      std::vector<int32_t>{UdpMessageSession::kSilenceCloseCode});
            EXPECT_FALSE(session->isInitialised());
        }
    }
}

TEST_F(UdpMessageSessionTest, FastRetransmissionOnTheThirdGapHit) {
    struct Case {
        uint64_t laterBy;  // how much later the acknowledged packet went out
        bool retransmits;
    } cases[] = {{20, true}, {15, true}, {14, false}};
    start();
    uint64_t base = 0;
    for (const Case& c : cases) {
        const uint64_t first = tick.nowMs();
        ASSERT_TRUE(session->sendSignal("a", 1));
        tick.advance(c.laterBy);
        ASSERT_TRUE(session->sendSignal("b", 1));
        EXPECT_EQ(countType(untilBarrier(), MessagePacket::kTypeSignal), 2u);
        // The acknowledgement of the later packet points at the missing one.
        for (int hit = 1; hit <= 3; ++hit) {
            send(ack(base, first + c.laterBy, {base + 1}));
            const std::vector<MessageDatagram> seen = untilBarrier();
            const bool resent = countType(seen, MessagePacket::kTypeSignal) == 1;
            EXPECT_EQ(resent, c.retransmits && hit == 3) << c.laterBy << " hit " << hit;
            if (resent) {
                EXPECT_EQ(seen.back().header.sequence, base);
            }
        }
        send(ack(base + 2, 0));
        untilBarrier();
        base += 2;
    }
}

TEST_F(UdpMessageSessionTest, RetransmitsOnTimeoutAndProbesEvery100Ms) {
    start();
    ASSERT_TRUE(session->sendSignal("a", 1));
    const MessageDatagram sent = next();
    ASSERT_TRUE(sent.isData());
    // No round-trip sample yet: the time-out is 100 ms, like the probe spacing.
    advance(UdpMessageSession::kProbeIntervalMs - 1);
    EXPECT_TRUE(untilBarrier().empty());
    advance(1);
    const std::vector<MessageDatagram> seen = untilBarrier();
    EXPECT_EQ(countType(seen, MessagePacket::kTypeProbe), 1u);
    ASSERT_EQ(countType(seen, MessagePacket::kTypeSignal), 1u);
    for (const MessageDatagram& d : seen)
        if (d.isData()) {
            EXPECT_EQ(d.header.sequence, 0u);
            EXPECT_EQ(d.header.stamp(), tick.nowMs());
            EXPECT_NE(d.rtpSequence, sent.rtpSequence);
        }

    send(ack(1, 0));
    untilBarrier();
    std::vector<uint64_t> probeTicks;
    for (int i = 0; i < 60; ++i) {
        advance(UdpMessageSession::kTimerPeriodMs);
        for (const MessageDatagram& d : untilBarrier())
            if (d.header.type == MessagePacket::kTypeProbe) {
                probeTicks.push_back(tick.nowMs());
                EXPECT_EQ(d.header.stamp(), tick.nowMs());
            }
    }
    ASSERT_EQ(probeTicks.size(), 3u);
    EXPECT_EQ(probeTicks[1] - probeTicks[0], 100u);
    EXPECT_EQ(probeTicks[2] - probeTicks[1], 100u);
}

TEST_F(UdpMessageSessionTest, EachTimeoutOfAPacketDoublesItsWaitUntilAnAcknowledgement) {
    // Runs the timer every 5 ms up to `untilMs` after `sentAt`; the times at which sequence 0
    // went out again, read from the stamps.
    const auto resendsOfTheFirstPacket = [&](uint64_t sentAt, uint64_t untilMs) {
        std::vector<uint64_t> resends;
        for (int steps = 1; tick.nowMs() < sentAt + untilMs; ++steps) {
            advance(UdpMessageSession::kTimerPeriodMs);
            if (steps % 20 == 0 || tick.nowMs() >= sentAt + untilMs)
                for (const MessageDatagram& d : untilBarrier())
                    if (d.isData() && d.header.sequence == 0)
                        resends.push_back(d.header.stamp() - sentAt);
        }
        return resends;
    };
    start();
    uint64_t sentAt = tick.nowMs();
    ASSERT_TRUE(session->sendSignal("a", 1));
    ASSERT_EQ(countType(untilBarrier(), MessagePacket::kTypeSignal), 1u);
    // 100 ms without a round-trip sample, doubled up to a third of the 15 s silence limit.
    EXPECT_EQ(resendsOfTheFirstPacket(sentAt, 14995),
              (std::vector<uint64_t>{100, 300, 700, 1500, 3100, 6300, 11300}));

    // An acknowledgement of another packet starts the waits afresh.
    renew();
    start();
    sentAt = tick.nowMs();
    ASSERT_TRUE(session->sendSignal("a", 1));
    untilBarrier();
    EXPECT_EQ(resendsOfTheFirstPacket(sentAt, 1550),
              (std::vector<uint64_t>{100, 300, 700, 1500}));
    ASSERT_TRUE(session->sendSignal("b", 1));
    send(ack(0, 0, {1}));
    untilBarrier();
    EXPECT_EQ(resendsOfTheFirstPacket(sentAt, 2300), (std::vector<uint64_t>{1600, 1800, 2200}));
}

TEST_F(UdpMessageSessionTest, RetransmissionBurstFollowsTheOfferedRate) {
    struct Case {
        size_t offeredBytes;  // over the 2-second meter: bits/s = bytes x 4
        size_t burst;
    } cases[] = {{0, 1}, {16000, 2}, {500000, 32}};
    start();
    uint64_t base = 0;
    for (const Case& c : cases) {
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(session->sendSignal("r", 1));
        session->noteOffered(c.offeredBytes);
        EXPECT_EQ(countType(untilBarrier(), MessagePacket::kTypeSignal), 40u);
        advance(100);
        EXPECT_EQ(countType(untilBarrier(), MessagePacket::kTypeSignal), c.burst) << c.offeredBytes;
        base += 40;
        send(ack(base, 0));
        untilBarrier();
        tick.advance(2000);  // the rate meters forget this case
    }
}

TEST_F(UdpMessageSessionTest, DuplicatesDataOnLossyShortPaths) {
    struct Case {
        uint8_t peerLossPercent;
        uint64_t roundTripMs;
        size_t copies;
    } cases[] = {{35, 120, 2}, {30, 120, 2}, {29, 120, 1}, {35, 500, 2}, {35, 501, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.peerLossPercent) << "% " << c.roundTripMs);
        renew();
        start();
        // A probe echo sets the round trip and the peer's loss report.
        MessagePacketHeader echo =
            headerOf(MessagePacket::kTypeProbeEcho, 0, tick.nowMs() - c.roundTripMs);
        echo.lossPresent = true;
        echo.lossPercent = c.peerLossPercent;
        send(echo);
        untilBarrier();
        ASSERT_TRUE(session->sendSignal(std::string(850, 'd').data(), 850));
        const std::vector<MessageDatagram> seen = untilBarrier();
        ASSERT_EQ(countType(seen, MessagePacket::kTypeSignal), c.copies);
        if (c.copies == 2) {
            EXPECT_NE(seen[0].rtpSequence, seen[1].rtpSequence);
        }
    }
}

TEST_F(UdpMessageSessionTest, DuplicationPausesWhileCopiesDominateTheRate) {
    start();
    MessagePacketHeader echo = headerOf(MessagePacket::kTypeProbeEcho, 0, tick.nowMs() - 120);
    echo.lossPresent = true;
    echo.lossPercent = 35;
    send(echo);
    untilBarrier();
    const std::string body(850, 'd');
    std::vector<size_t> copies;
    for (int i = 0; i < 7; ++i) {
        if (i == 6)
            tick.advance(2000);  // the rates fall back
        ASSERT_TRUE(session->sendSignal(body.data(), body.size()));
        copies.push_back(countType(untilBarrier(), MessagePacket::kTypeSignal));
        tick.advance(10);
    }
    // Copies stop whenever the total rate exceeds the first sends' by 1.1 / 0.65.
    EXPECT_EQ(copies, (std::vector<size_t>{2, 2, 2, 1, 2, 2, 2}));
}

TEST_F(UdpMessageSessionTest, ReceivedByeIsAnsweredEvery110MsAndEndsAfter500Ms) {
    start();
    const uint64_t byeAt = tick.nowMs();
    send(headerOf(MessagePacket::kTypeBye, 0));
    std::vector<uint64_t> byeTicks;
    std::vector<MessageDatagram> seen = untilBarrier();
    EXPECT_EQ(countType(seen, MessagePacket::kTypeBye), 1u);
    byeTicks.push_back(tick.nowMs());
    // During the bye phase sends succeed and send nothing.
    EXPECT_TRUE(session->sendSignal("late", 4));
    int stepsTaken = 0;
    while (observer->snapshot().byes == 0 && stepsTaken++ < 200) {
        if (tick.nowMs() == byeAt + 50)
            send(headerOf(MessagePacket::kTypeBye, 0));  // not answered: too soon
        advance(UdpMessageSession::kTimerPeriodMs);
        if (!session->isInitialised())
            break;
        for (const MessageDatagram& d : untilBarrier()) {
            EXPECT_NE(d.header.type, MessagePacket::kTypeSignal);
            if (d.header.type == MessagePacket::kTypeBye) {
                byeTicks.push_back(tick.nowMs());
                EXPECT_EQ(d.header.ackBase, 0u);
                EXPECT_EQ(d.header.stamp(), 0u);
                EXPECT_FALSE(d.header.lossPresent);
            }
        }
    }
    ASSERT_TRUE(observer->waitFor([&](const Records& r) { return r.byes == 1; }));
    EXPECT_EQ(tick.nowMs() - byeAt, UdpMessageSession::kByePhaseMs);
    EXPECT_FALSE(session->isInitialised());
    EXPECT_EQ(byeTicks,
              (std::vector<uint64_t>{byeAt, byeAt + 110, byeAt + 220, byeAt + 330, byeAt + 440}));
    step(100);
    EXPECT_EQ(observer->snapshot().byes, 1);
    EXPECT_TRUE(observer->snapshot().closeCodes.empty());
}

TEST_F(UdpMessageSessionTest, GracefulCloseSendsByeAndEndsAfter500Ms) {
    start();
    ASSERT_TRUE(session->closeGracefully());
    EXPECT_TRUE(session->closeGracefully());  // once is enough
    EXPECT_EQ(countType(untilBarrier(), MessagePacket::kTypeBye), 1u);
    step(UdpMessageSession::kByePhaseMs - UdpMessageSession::kTimerPeriodMs);
    EXPECT_EQ(observer->snapshot().byes, 0);
    advance(UdpMessageSession::kTimerPeriodMs);
    EXPECT_EQ(observer->snapshot().byes, 1);
    EXPECT_FALSE(session->isInitialised());
    EXPECT_FALSE(session->closeGracefully());
}

TEST_F(UdpMessageSessionTest, SilentPeerClosesWithCode10060) {
    struct Case {
        uint32_t timeoutSeconds;
        uint64_t limitMs;
    } cases[] = {{10, 15000}, {0, 15000}, {2, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeoutSeconds);
        renew();
        start(c.timeoutSeconds);
        // Heard from the peer: the silence count restarts from here.
        const uint64_t heardAt = tick.nowMs();
        send(headerOf(MessagePacket::kTypeProbeEcho, 0));
        untilBarrier();
        tick.set(heardAt + c.limitMs - 1);
        reactor.runDueTimers();
        EXPECT_TRUE(observer->snapshot().closeCodes.empty());
        tick.set(heardAt + c.limitMs);
        reactor.runDueTimers();
        EXPECT_EQ(observer->snapshot().closeCodes,
                  std::vector<int32_t>{UdpMessageSession::kSilenceCloseCode});
        EXPECT_FALSE(session->isInitialised());
    }
}

TEST_F(UdpMessageSessionTest, HeartbeatOnceASecond) {
    start();
    EXPECT_EQ(observer->snapshot().heartbeats, 1);
    step(995);
    EXPECT_EQ(observer->snapshot().heartbeats, 1);
    advance(UdpMessageSession::kTimerPeriodMs);
    EXPECT_EQ(observer->snapshot().heartbeats, 2);
}

// One packet the session sent: the tick offset from the 5 ms point before its first timer run,
// the type and the data sequence.
struct SentAt {
    uint64_t at;
    uint8_t type;
    uint64_t sequence;
    bool operator==(const SentAt& other) const {
        return at == other.at && type == other.type && sequence == other.sequence;
    }
};

std::ostream& operator<<(std::ostream& out, const SentAt& sent) {
    return out << "{" << sent.at << ", " << int(sent.type) << ", " << sent.sequence << "}";
}

// An idle second, a message the peer never acknowledges (its resends back off), a round-trip
// sample that makes the time-out 27 ms (waits off the 5 ms grid), a second message
// acknowledged alone (the first one's waits start afresh), a cumulative acknowledgement and a
// graceful close. Peer actions fall between the 5 ms points; `timerStepMs` is how often the
// test fires the due timers: every 5 ms as the fixed 5 ms tick did, or every millisecond.
// Starts on the session's first timer point; returns everything the session sent, at the tick
// it went out from the 5 ms point before the first one; `fires` counts the timer callbacks.
std::vector<SentAt> runLossyScenario(UdpMessageSessionTest& t, uint64_t timerStepMs,
                                     size_t* fires) {
    const uint64_t origin = t.tick.nowMs() - UdpMessageSession::kTimerPeriodMs;
    std::vector<SentAt> sent{{UdpMessageSession::kTimerPeriodMs, MessagePacket::kTypeProbe, 0}};
    const std::map<uint64_t, std::function<void()>> actions = {
        {1002, [&] { ASSERT_TRUE(t.session->sendSignal("a", 1)); }},
        {1501,
         [&] { t.send(headerOf(MessagePacket::kTypeProbeEcho, 0, t.tick.nowMs() - 7)); }},
        {1903, [&] { ASSERT_TRUE(t.session->sendSignal("b", 1)); }},
        {1951, [&] { t.send(t.ack(0, 0, {1})); }},
        {2203, [&] { t.send(t.ack(2, 0)); }},
        {2507, [&] { ASSERT_TRUE(t.session->closeGracefully()); }},
    };
    const auto collect = [&] {
        std::vector<MessageDatagram> seen;
        if (t.session->isInitialised()) {
            seen = t.untilBarrier();
        } else {
            for (MessageDatagram d = MessageDatagram::decode(t.peer->receive(50));
                 d.header.type != 0; d = MessageDatagram::decode(t.peer->receive(50)))
                seen.push_back(d);
        }
        for (const MessageDatagram& d : seen)
            sent.push_back({t.tick.nowMs() - origin, d.header.type, d.header.sequence});
    };
    *fires = 0;
    for (uint64_t at = t.tick.nowMs() - origin + 1; at <= 3100; ++at) {
        t.tick.set(origin + at);
        const auto action = actions.find(at);
        if (action != actions.end()) {
            action->second();
            collect();
        }
        if (at % timerStepMs == 0) {
            const size_t fired = t.reactor.runDueTimers();
            *fires += fired;
            if (fired > 0)
                collect();
        }
    }
    return sent;
}

// "The same" means identical on the manual clock: every packet of the fixed 5 ms tick's
// recording below (made with the session timer firing every 5 ms whether or not anything was
// due) goes out at the same tick, with the same type and data sequence, in the same order,
// whether the test fires the due timers every 5 ms or every millisecond, and whether the session
// was opened on one of the clock's 5 ms points or between two (its points are the clock's); and
// the timer then runs only at the ticks where it sends something or ends the bye phase.
TEST_F(UdpMessageSessionTest, SendsTheSamePacketsAtTheSameTicksAsTheFixed5MsTick) {
    constexpr uint8_t kProbe = MessagePacket::kTypeProbe;
    constexpr uint8_t kData = MessagePacket::kTypeSignal;
    constexpr uint8_t kBye = MessagePacket::kTypeBye;
    std::vector<SentAt> fixedTick;
    for (uint64_t at = 5; at <= 3005; at += 100)
        fixedTick.push_back({at, kProbe, 0});  // 100 ms apart, idle or not
    // Sequence 0 unanswered: 100 ms without a round-trip sample, then doubled (200, 400);
    // from 1501 the time-out is 27 ms (108 ms since its last send: at once), then 216; the
    // acknowledgement of sequence 1 at 1951 starts the waits afresh (27, 54, 108) until the
    // cumulative one at 2203. Byes from 2507, 110 ms apart; the phase ends at 3010.
    const std::vector<SentAt> data = {
        {1002, kData, 0}, {1105, kData, 0}, {1305, kData, 0}, {1505, kData, 0},
        {1725, kData, 0}, {1903, kData, 1}, {1930, kData, 1}, {1955, kData, 0},
        {2010, kData, 0}, {2120, kData, 0}, {2507, kBye, 0},  {2620, kBye, 0},
        {2730, kBye, 0},  {2840, kBye, 0},  {2950, kBye, 0},
    };
    fixedTick.insert(fixedTick.end(), data.begin(), data.end());
    // In order of the tick; at one tick the probe went first.
    std::stable_sort(fixedTick.begin(), fixedTick.end(),
                     [](const SentAt& a, const SentAt& b) { return a.at < b.at; });
    std::set<uint64_t> timerTicks{3010};  // the end of the bye phase
    for (const SentAt& s : fixedTick)
        if (s.at % UdpMessageSession::kTimerPeriodMs == 0 && s.at > 5)  // 5: within start
            timerTicks.insert(s.at);

    for (const uint64_t timerStepMs : {uint64_t{5}, uint64_t{1}}) {
        for (const uint64_t openedAfterPoint : {uint64_t{0}, uint64_t{3}}) {
            SCOPED_TRACE(testing::Message() << timerStepMs << " ms steps, opened "
                                            << openedAfterPoint << " ms after a point");
            renew();
            const uint64_t period = UdpMessageSession::kTimerPeriodMs;
            tick.set((tick.nowMs() + period - 1) / period * period + openedAfterPoint);
            start();
            size_t fires = 0;
            EXPECT_EQ(runLossyScenario(*this, timerStepMs, &fires), fixedTick);
            EXPECT_EQ(fires, timerTicks.size());
            EXPECT_EQ(observer->snapshot().byes, 1);
        }
    }
}

// Notes the tick of every datagram an attached session sends (all probes while it is idle).
// Called on the thread that runs the timers.
class SendTickSink : public IRtpDatagramSink {
public:
    explicit SendTickSink(ITickSource* tick) : tick_(tick) {}
    bool sendDatagram(const iovec*, int, size_t) override {
        ticks.push_back(tick_->nowMs());
        return true;
    }
    std::vector<uint64_t> ticks;

private:
    ITickSource* const tick_;
};

// Sessions opened at different milliseconds count their 5 ms points from one origin, the
// clock's: each probes 5 to 9 ms after its opening and then every 100 ms as before, but all on
// the same ticks, and one timer run serves them all, so idle sessions wake the timer thread
// together instead of once each.
TEST_F(UdpMessageSessionTest, SessionsOpenedAtDifferentTicksShareTheirTimerPoints) {
    constexpr int kSessions = 5;
    const uint64_t period = UdpMessageSession::kTimerPeriodMs;
    const uint64_t firstOpen = (tick.nowMs() + period - 1) / period * period + 1;  // past a point
    std::vector<std::unique_ptr<SendTickSink>> sinks;
    std::vector<UdpMessageSession*> sessions;
    for (int i = 0; i < kSessions; ++i) {
        tick.set(firstOpen + i);
        sinks.push_back(std::make_unique<SendTickSink>(&tick));
        sessions.push_back(UdpMessageSession::create());
        ASSERT_TRUE(sessions.back()->attach(observer, &reactor, sinks.back().get(), 10));
    }
    std::map<uint64_t, size_t> firedAt;
    for (uint64_t at = firstOpen + kSessions; at < firstOpen + kSessions + 1000; ++at) {
        tick.set(at);
        if (const size_t fired = reactor.runDueTimers())
            firedAt[at] = fired;
    }
    for (UdpMessageSession* s : sessions) {
        s->fini();
        s->Release();
    }
    std::vector<uint64_t> probeTicks;
    // The first point 5 ms after the last opening, then 100 ms apart.
    for (uint64_t at = firstOpen - 1 + 2 * period; at < firstOpen + period + 1000;
         at += UdpMessageSession::kProbeIntervalMs)
        probeTicks.push_back(at);
    for (int i = 0; i < kSessions; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(sinks[i]->ticks.empty());
        EXPECT_GE(sinks[i]->ticks.front(), firstOpen + i + period);
        EXPECT_LT(sinks[i]->ticks.front(), firstOpen + i + 2 * period);
        EXPECT_EQ(sinks[i]->ticks, probeTicks);
    }
    std::map<uint64_t, size_t> allAtOnce;
    for (uint64_t at : probeTicks)
        allAtOnce[at] = kSessions;
    EXPECT_EQ(firedAt, allAtOnce);
}

// While idle the timer runs once per probe: ten times a second, not two hundred.
TEST_F(UdpMessageSessionTest, AnIdleSessionsTimerRunsOncePerProbe) {
    start();
    size_t fires = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        tick.advance(1);
        fires += reactor.runDueTimers();
    }
    EXPECT_EQ(fires, 1000 / UdpMessageSession::kProbeIntervalMs);
    EXPECT_EQ(countType(untilBarrier(), MessagePacket::kTypeProbe), fires);
}

// A run that finds a late timer (here every 7 ms) moves the probes' phase, so the heartbeat comes
// to run on its own; a session opened without heartbeats sends the same probes at the same ticks
// and runs only for them.
TEST_F(UdpMessageSessionTest, WithoutHeartbeatsTheTimerRunsOnlyForTheWire) {
    struct Case {
        bool heartbeats;
        std::vector<uint64_t> probeTicks;
        size_t runs;
        int heartbeatCalls;
    };
    std::vector<Case> cases = {{true, {}, 0, 0}, {false, {}, 0, 0}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.heartbeats);
        renew();
        const uint64_t origin = tick.nowMs();
        ASSERT_TRUE(session->init(observer, &reactor, "127.0.0.1", peer->port(), "127.0.0.1", 10,
                                  c.heartbeats));
        ASSERT_TRUE(observer->waitFor([&](const Records& r) { return r.oks == 1; }));
        sessionPort = session->localPort();
        for (uint64_t at = 7; at <= 5000; at += 7) {
            tick.set(origin + at);
            const size_t runs = reactor.runDueTimers();
            c.runs += runs;
            if (runs == 0)
                continue;
            for (const MessageDatagram& d : untilBarrier())
                if (d.header.type == MessagePacket::kTypeProbe)
                    c.probeTicks.push_back(at);
        }
        c.heartbeatCalls = observer->snapshot().heartbeats;
    }
    EXPECT_EQ(cases[1].probeTicks, cases[0].probeTicks);
    EXPECT_GE(cases[0].probeTicks.size(), 40u);
    EXPECT_EQ(cases[1].runs, cases[1].probeTicks.size());
    EXPECT_EQ(cases[1].heartbeatCalls, 0);
    EXPECT_GE(cases[0].heartbeatCalls, 5);
    EXPECT_GT(cases[0].runs, cases[0].probeTicks.size());  // the heartbeat ran on its own
}

TEST_F(UdpMessageSessionTest, SurvivesItsOwnerDroppingItInsideCallbacks) {
    std::atomic<int> dropped{0};
    observer->onMessage = [&](UdpMessageSession* s) {
        s->fini();
        s->Release();
        ++dropped;
    };
    start();
    session = nullptr;
    // Two messages complete in one receive; the second is not handed to a finished session.
    send(headerOf(MessagePacket::kTypeSignal, 1), "second");
    send(headerOf(MessagePacket::kTypeSignal, 0), "first");
    ASSERT_TRUE(observer->waitFor([&](const Records& r) { return !r.messages.empty(); }));
    reactor.stop();  // joins the I/O thread: its last call has returned
    EXPECT_EQ(dropped, 1);
    ASSERT_EQ(observer->snapshot().messages.size(), 1u);
    EXPECT_EQ(observer->snapshot().messages[0].body, "first");
}

TEST_F(UdpMessageSessionTest, SurvivesItsOwnerDroppingItInsideTheTimer) {
    observer->onHeartbeat = [&](UdpMessageSession* s) {
        s->fini();
        s->Release();
    };
    ASSERT_TRUE(session->init(observer, &reactor, "127.0.0.1", peer->port(), "", 10));
    session = nullptr;
    advance(UdpMessageSession::kTimerPeriodMs);
    EXPECT_EQ(observer->snapshot().heartbeats, 1);
    advance(UdpMessageSession::kHeartbeatIntervalMs);
    EXPECT_EQ(observer->snapshot().heartbeats, 1);
}

} // namespace
