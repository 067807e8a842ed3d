#include "common/RefCountedBase.h"
#include "platform/netkit/Reactor.h"
#include "platform/netkit/UdpRtpSession.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

constexpr auto kDeadline = std::chrono::seconds(5);

class RecordingSessionObserver : public IRtpSessionObserver, public RefCountedBase {
public:
    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }
    void onOk(UdpRtpSession* session) override {
        note([&] { okSession = session; ++oks; });
    }
    void onRecv(UdpRtpSession*, RtpPacket* packet) override {
        note([&] {
            payloads.emplace_back(packet->payload(), packet->payload() + packet->payloadSize());
            if (inCall.exchange(true))
                overlapped = true;
        });
        inCall = false;
    }
    void onClose(UdpRtpSession*, int code) override { note([&] { closeCode = code; }); }

    bool waitFor(const std::function<bool()>& condition) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kDeadline, condition);
    }

    std::mutex mutex;
    std::condition_variable changed;
    UdpRtpSession* okSession = nullptr;
    int oks = 0;
    int closeCode = 0;
    std::vector<std::vector<uint8_t>> payloads;
    std::atomic<bool> inCall{false};
    bool overlapped = false;

private:
    void note(const std::function<void()>& change) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

// Holds the I/O thread in its call for datagram `holdAt` (counted from 1) until `open`, so
// that what is sent meanwhile queues in the socket.
struct HoldingObserver : RecordingSessionObserver {
    explicit HoldingObserver(size_t hold) : holdAt(hold) {}
    void onRecv(UdpRtpSession* s, RtpPacket* p) override {
        RecordingSessionObserver::onRecv(s, p);
        if (payloads.size() == holdAt)
            waitUntil([&] { return open.load(); }, kDeadline);
    }
    const size_t holdAt;
    std::atomic<bool> open{false};
};

std::vector<uint8_t> wireOf(uint8_t payloadByte, uint16_t sequence) {
    RtpPacket* packet = RtpPacket::create(1, RtpPacket::kPackModeWire);
    packet->payload()[0] = payloadByte;
    packet->setSequence(sequence);
    std::vector<uint8_t> bytes(packet->wireSize());
    packet->serialize(bytes.data());
    packet->Release();
    return bytes;
}

struct UdpRtpSessionTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(reactor.start()); }
    void TearDown() override {
        session.reset();
        reactor.stop();
        observer->Release();
    }
    void open() {
        session = UdpRtpSession::open(observer, &reactor, "127.0.0.1", peer.port(), "127.0.0.1");
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(observer->waitFor([&] { return observer->oks == 1; }));
    }
    Reactor reactor{{2, nullptr, false}};
    RawUdpPeer peer;
    RecordingSessionObserver* observer = new RecordingSessionObserver();
    std::unique_ptr<UdpRtpSession> session;
};

} // namespace

TEST_F(UdpRtpSessionTest, RefusesBadArguments) {
    EXPECT_EQ(UdpRtpSession::open(nullptr, &reactor, "127.0.0.1", 1, ""), nullptr);
    EXPECT_EQ(UdpRtpSession::open(observer, nullptr, "127.0.0.1", 1, ""), nullptr);
    EXPECT_EQ(UdpRtpSession::open(observer, &reactor, "localhost", 1, ""), nullptr);
    EXPECT_EQ(UdpRtpSession::open(observer, &reactor, "127.0.0.1", 0, ""), nullptr);
    EXPECT_EQ(UdpRtpSession::open(observer, &reactor, "127.0.0.1", 1, "bad"), nullptr);
    Reactor stopped({1, nullptr, false});
    EXPECT_EQ(UdpRtpSession::open(observer, &stopped, "127.0.0.1", 1, ""), nullptr);
}

TEST_F(UdpRtpSessionTest, ReadyOnceOpenThenExchangesPackets) {
    open();
    EXPECT_EQ(observer->okSession, session.get());
    EXPECT_TRUE(session->isReady());
    ASSERT_NE(session->localPort(), 0);

    RtpPacket* packet = RtpPacket::create(1, RtpPacket::kPackModeWire);
    packet->payload()[0] = 'a';
    ASSERT_TRUE(session->send(*packet));
    // The bytes are taken at send time: the same object goes out again rewritten.
    packet->payload()[0] = 'b';
    packet->setSequence(7);
    ASSERT_TRUE(session->send(*packet));
    packet->Release();
    const auto first = peer.receive();
    const auto second = peer.receive();
    ASSERT_EQ(first.size(), 25u);
    ASSERT_EQ(second.size(), 25u);
    EXPECT_EQ(first[24], 'a');
    EXPECT_EQ(second[24], 'b');
    EXPECT_EQ(second[3], 7);
    EXPECT_EQ(peer.lastSender(), session->localPort());

    for (uint16_t i = 0; i < 50; ++i)
        peer.sendTo(session->localPort(), wireOf(static_cast<uint8_t>(i), i));
    ASSERT_TRUE(observer->waitFor([&] { return observer->payloads.size() == 50; }));
    EXPECT_FALSE(observer->overlapped);
    EXPECT_EQ(observer->payloads[49], std::vector<uint8_t>{49});
}

TEST_F(UdpRtpSessionTest, DropsMalformedDatagramsAndOtherSenders) {
    open();
    RawUdpPeer stranger;
    stranger.sendTo(session->localPort(), wireOf('s', 1));  // not the connected address
    peer.sendTo(session->localPort(), {0x80, 0x01, 0x02});  // too short
    std::vector<uint8_t> noExtension = wireOf('n', 2);
    noExtension[0] = 0x80;
    peer.sendTo(session->localPort(), noExtension);
    peer.sendTo(session->localPort(), wireOf('k', 3));
    ASSERT_TRUE(observer->waitFor([&] { return !observer->payloads.empty(); }));
    EXPECT_EQ(observer->payloads, std::vector<std::vector<uint8_t>>{{'k'}});
}

TEST_F(UdpRtpSessionTest, RefusesContainerPacketsAndStopsAfterDeletion) {
    open();
    RtpPacket* container = RtpPacket::create(4, RtpPacket::kPackModeContainer);
    EXPECT_FALSE(session->send(*container));
    container->Release();
    const uint16_t port = session->localPort();
    session.reset();
    peer.sendTo(port, wireOf('x', 1));
    // Nothing is delivered to the observer of a deleted session; the reactor stops cleanly.
    reactor.stop();
    EXPECT_TRUE(observer->payloads.empty());
}

TEST_F(UdpRtpSessionTest, SessionDeletedFromInsideItsOwnCallback) {
    struct DeletingObserver : RecordingSessionObserver {
        std::unique_ptr<UdpRtpSession>* holder = nullptr;
        void onRecv(UdpRtpSession* s, RtpPacket* p) override {
            holder->reset();
            RecordingSessionObserver::onRecv(s, p);
        }
    };
    auto* deleting = new DeletingObserver();
    deleting->holder = &session;
    session = UdpRtpSession::open(deleting, &reactor, "127.0.0.1", peer.port(), "");
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(deleting->waitFor([&] { return deleting->oks == 1; }));
    const uint16_t port = session->localPort();
    peer.sendTo(port, wireOf('1', 1));
    peer.sendTo(port, wireOf('2', 2));
    ASSERT_TRUE(deleting->waitFor([&] { return !deleting->payloads.empty(); }));
    reactor.stop();
    EXPECT_EQ(deleting->payloads.size(), 1u);
    deleting->Release();
}

TEST_F(UdpRtpSessionTest, DatagramsThatQueueWhileTheThreadIsBusyComeWholeInOrder) {
    // The first datagram's call holds the I/O thread until 50 more wait in the socket: they
    // are read in batches (more than one turn of the thread's) and handed over one by one, sizes
    // kept, in the order sent; a session deleted by its observer in the middle of a batch gets
    // nothing after that call.
    struct GatingObserver : RecordingSessionObserver {
        std::unique_ptr<UdpRtpSession>* holder = nullptr;
        size_t deleteAt = 0;  // the call that deletes the session; 0 for none
        std::atomic<bool> open{false};
        void onRecv(UdpRtpSession* s, RtpPacket* p) override {
            RecordingSessionObserver::onRecv(s, p);
            if (payloads.size() == 1)
                waitUntil([&] { return open.load(); }, kDeadline);
            if (payloads.size() == deleteAt)
                holder->reset();
        }
    };
    constexpr size_t kLarge = 65000;  // one datagram near the largest, in mid-batch
    constexpr uint8_t kQueued = 50;
    for (size_t deleteAt : {size_t{0}, size_t{5}}) {
        auto* gating = new GatingObserver();
        gating->holder = &session;
        gating->deleteAt = deleteAt;
        session = UdpRtpSession::open(gating, &reactor, "127.0.0.1", peer.port(), "");
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(gating->waitFor([&] { return gating->oks == 1; }));
        const uint16_t port = session->localPort();
        peer.sendTo(port, wireOf(0, 0));
        ASSERT_TRUE(gating->waitFor([&] { return gating->payloads.size() == 1; }));
        for (uint8_t i = 1; i <= kQueued; ++i) {
            std::vector<uint8_t> bytes = wireOf(i, i);
            if (i == 10)
                bytes.resize(RtpPacket::kHeaderSize + kLarge, i);
            peer.sendTo(port, bytes);
        }
        gating->open = true;
        const size_t expected = deleteAt == 0 ? kQueued + 1 : deleteAt;
        ASSERT_TRUE(gating->waitFor([&] { return gating->payloads.size() == expected; }));
        if (deleteAt == 0) {
            // A probe datagram after the run is the barrier: everything before it has come.
            peer.sendTo(port, wireOf(99, 99));
            ASSERT_TRUE(gating->waitFor([&] { return gating->payloads.size() == kQueued + 2u; }));
        }
        reactor.stop();
        ASSERT_EQ(gating->payloads.size(), deleteAt == 0 ? kQueued + 2u : deleteAt) << deleteAt;
        for (size_t i = 0; i < expected; ++i) {
            ASSERT_EQ(gating->payloads[i].size(), i == 10 ? kLarge : 1u) << i;
            EXPECT_EQ(gating->payloads[i][0], i) << i;
            EXPECT_EQ(gating->payloads[i].back(), i) << i;
        }
        EXPECT_FALSE(gating->overlapped);
        session.reset();
        gating->Release();
        ASSERT_TRUE(reactor.start());
    }
}

TEST_F(UdpRtpSessionTest, TheLargestDatagramComesWholeAloneAndQueuedBehindABusyCall) {
    // The largest datagram, once to a session that waits for it and once queued, with a small
    // one behind it, while a call holds the I/O thread: each comes whole, in order.
    const auto largest = [](uint8_t byte) {
        std::vector<uint8_t> bytes = wireOf(byte, byte);
        bytes.resize(RtpPacket::kHeaderSize + RtpPacket::kMaxWirePayload, byte);
        return bytes;
    };
    auto* gating = new HoldingObserver(2);
    session = UdpRtpSession::open(gating, &reactor, "127.0.0.1", peer.port(), "");
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(gating->waitFor([&] { return gating->oks == 1; }));
    const uint16_t port = session->localPort();
    peer.sendTo(port, largest(0));
    ASSERT_TRUE(gating->waitFor([&] { return gating->payloads.size() == 1; }));
    peer.sendTo(port, wireOf(1, 1));
    ASSERT_TRUE(gating->waitFor([&] { return gating->payloads.size() == 2; }));
    peer.sendTo(port, largest(2));
    peer.sendTo(port, wireOf(3, 3));
    gating->open = true;
    ASSERT_TRUE(gating->waitFor([&] { return gating->payloads.size() == 4; }));
    reactor.stop();
    for (uint8_t i = 0; i < 4; ++i) {
        ASSERT_EQ(gating->payloads[i].size(), i % 2 == 0 ? RtpPacket::kMaxWirePayload : 1u) << +i;
        EXPECT_EQ(gating->payloads[i].front(), i) << +i;
        EXPECT_EQ(gating->payloads[i].back(), i) << +i;
    }
    session.reset();
    gating->Release();
    ASSERT_TRUE(reactor.start());
}

TEST_F(UdpRtpSessionTest, DatagramsQueuedBehindAPortUnreachableReportStillCome) {
    // The first datagram's call holds the I/O thread while a second one waits in the socket and
    // the far end's port goes away, so that the session's next send brings a "port
    // unreachable" report: the kernel tells it ahead of the waiting datagram, which must still
    // come without another datagram to wake the session.
    auto* gating = new HoldingObserver(1);
    auto farEnd = std::make_unique<RawUdpPeer>();
    const uint16_t farPort = farEnd->port();
    session = UdpRtpSession::open(gating, &reactor, "127.0.0.1", farPort, "");
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(gating->waitFor([&] { return gating->oks == 1; }));
    const uint16_t port = session->localPort();
    farEnd->sendTo(port, wireOf(1, 1));
    ASSERT_TRUE(gating->waitFor([&] { return gating->payloads.size() == 1; }));
    farEnd->sendTo(port, wireOf(2, 2));
    farEnd.reset();
    RtpPacket* packet = RtpPacket::create(1, RtpPacket::kPackModeWire);
    EXPECT_TRUE(session->send(*packet));
    packet->Release();

    // A socket of the test's own sent after the session's send to the same closed port: once
    // its report has come, the session's has come too.
    const int witness = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(farPort);
    ASSERT_EQ(::connect(witness, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
    timeval wait{5, 0};
    ::setsockopt(witness, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const uint8_t byte = 0;
    ASSERT_EQ(::send(witness, &byte, 1, 0), 1);
    uint8_t answer;
    EXPECT_EQ(::recv(witness, &answer, 1, 0), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(witness);

    gating->open = true;
    ASSERT_TRUE(gating->waitFor([&] { return gating->payloads.size() == 2; }));
    EXPECT_EQ(gating->payloads[1], std::vector<uint8_t>{2});
    reactor.stop();
    session.reset();
    gating->Release();
    ASSERT_TRUE(reactor.start());
}

TEST_F(UdpRtpSessionTest, AnswersToABatchLeaveWholeInTheOrderSent) {
    // The first datagram's call holds the I/O thread until six more wait in the socket, so that
    // they are read in one batch; the observer answers each with its payload byte. At the
    // fourth datagram (byte 3) a row sends from another thread, answers with a datagram too
    // long to wait with the others, or deletes the session after its answer.
    enum class AtThree { Nothing, OtherThread, LongAnswer, Delete };
    struct AnsweringObserver : RecordingSessionObserver {
        std::unique_ptr<UdpRtpSession>* holder = nullptr;
        AtThree atThree = AtThree::Nothing;
        std::atomic<bool> open{false};
        void onRecv(UdpRtpSession* s, RtpPacket* p) override {
            RecordingSessionObserver::onRecv(s, p);
            const uint8_t byte = p->payload()[0];
            if (byte == 0)
                waitUntil([&] { return open.load(); }, kDeadline);
            const size_t size = byte == 3 && atThree == AtThree::LongAnswer ? 3000 : 1;
            answer(byte, size);
            if (byte != 3)
                return;
            if (atThree == AtThree::OtherThread)
                std::thread([&] { answer(100, 1); }).join();
            if (atThree == AtThree::Delete)
                holder->reset();
        }
        // One packet rewritten for every short answer, as a session reuses its control packet:
        // each answer's bytes are taken when it is sent, also when it waits for the batch.
        void answer(uint8_t byte, size_t size) {
            RtpPacket* packet =
                size == 1 ? reused : RtpPacket::create(size, RtpPacket::kPackModeWire);
            std::fill(packet->payload(), packet->payload() + size, byte);
            EXPECT_TRUE((*holder)->send(*packet));
            if (packet != reused)
                packet->Release();
        }
        ~AnsweringObserver() override { reused->Release(); }
        RtpPacket* const reused = RtpPacket::create(1, RtpPacket::kPackModeWire);
    };
    struct Row {
        AtThree atThree;
        std::vector<uint8_t> answers;  // the payload bytes in the order they come
    };
    const Row rows[] = {
        {AtThree::Nothing, {0, 1, 2, 3, 4, 5, 6}},
        {AtThree::OtherThread, {0, 1, 2, 3, 100, 4, 5, 6}},
        {AtThree::LongAnswer, {0, 1, 2, 3, 4, 5, 6}},
        {AtThree::Delete, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.atThree));
        auto* answering = new AnsweringObserver();
        answering->holder = &session;
        answering->atThree = row.atThree;
        session = UdpRtpSession::open(answering, &reactor, "127.0.0.1", peer.port(), "");
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(answering->waitFor([&] { return answering->oks == 1; }));
        const uint16_t port = session->localPort();
        for (uint8_t i = 0; i <= 6; ++i) {
            peer.sendTo(port, wireOf(i, i));
            if (i == 0) {
                ASSERT_TRUE(answering->waitFor([&] { return answering->payloads.size() == 1; }));
            }
        }
        answering->open = true;
        for (size_t i = 0; i < row.answers.size(); ++i) {
            const std::vector<uint8_t> bytes = peer.receive();
            const size_t size =
                row.answers[i] == 3 && row.atThree == AtThree::LongAnswer ? 3000 : 1;
            ASSERT_EQ(bytes.size(), RtpPacket::kHeaderSize + size) << i;
            EXPECT_EQ(bytes[RtpPacket::kHeaderSize], row.answers[i]) << i;
            EXPECT_EQ(bytes.back(), row.answers[i]) << i;
        }
        reactor.stop();
        EXPECT_FALSE(answering->overlapped);
        session.reset();
        answering->Release();
        ASSERT_TRUE(reactor.start());
    }
}
