// A live message session on a manual clock, fed datagrams over loopback from its peer's address:
// raw bytes, and message packets of every type with chosen sequences, between steps of time.
// Whatever arrives, the session either still answers a probe afterwards or has reported that
// it closed; it never goes silent.
#include "common/RefCountedBase.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzMessageDatagram.h"
#include "platform/thread/ManualTickSource.h"
#include "platform/netkit/Reactor.h"
#include "platform/netkit/RtpPacket.h"
#include "transport/MessagePacket.h"
#include "transport/UdpMessageSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

// The closing probes' sequences: one per input, so an echo is never taken for a later input's.
constexpr uint64_t kFirstBarrierSequence = 424242;

// Counts what the session reports; called on the reactor's threads.
class SessionWatch : public IUdpMessageSessionObserver, public RefCountedBase {
public:
    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }
    void onSessionOk(UdpMessageSession*) override { ok = true; }
    void onSessionRecv(UdpMessageSession*, MessagePacket* packet) override {
        FUZZ_CHECK(packet->bodySize() > 0);
    }
    void onSessionSend(UdpMessageSession*) override {}
    void onSessionClose(UdpMessageSession*, int32_t) override { closed = true; }
    void onSessionBye(UdpMessageSession*) override { closed = true; }
    void onSessionHeartbeat(UdpMessageSession*) override {}

    std::atomic<bool> ok{false};
    std::atomic<bool> closed{false};
};

// The peer: a UDP socket on loopback that the session is connected to.
struct Peer {
    Peer() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
        socklen_t length = sizeof(address);
        FUZZ_CHECK(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        port = ntohs(address.sin_port);
    }
    // Talks to the session bound to `sessionPort` from now on.
    void aimAt(uint16_t sessionPort) {
        session.sin_family = AF_INET;
        session.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        session.sin_port = htons(sessionPort);
    }
    // One datagram of the session within timeoutMs, or an empty buffer. Datagrams from anywhere
    // else are dropped: a finished session's last sends (a batch flushed after its close) may
    // still arrive while the next input runs.
    std::vector<uint8_t> receive(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) != 1)
                return {};
            std::vector<uint8_t> bytes(65536);
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t got = recvfrom(fd, bytes.data(), bytes.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0 || from.sin_port != session.sin_port ||
                from.sin_addr.s_addr != session.sin_addr.s_addr)
                continue;
            bytes.resize(static_cast<size_t>(got));
            return bytes;
        }
    }
    void send(const std::vector<uint8_t>& bytes) {
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&session),
               sizeof(session));
    }

    int fd;
    uint16_t port;
    sockaddr_in session{};
};

struct World {
    World() { FUZZ_CHECK(reactor.start()); }
    ManualTickSource tick;
    Reactor reactor{{1, &tick, true}};
    Peer peer;
    uint64_t inputs = 0;  // counted on the fuzzer's thread
};

World& world() {
    static World* shared = new World();  // lives to the end of the process
    return *shared;
}

uint8_t take(const uint8_t*& data, const uint8_t* end) {
    return data < end ? *data++ : 0;
}

bool isBarrierEcho(const std::vector<uint8_t>& bytes, uint64_t barrierSequence) {
    RtpPacket* kit = RtpPacket::parse(bytes.data(), bytes.size());
    MessagePacket* packet = kit ? MessagePacket::wrap(kit) : nullptr;
    bool echo = false;
    if (packet) {
        MessagePacketHeader header;
        packet->getHeader(&header);
        echo = header.type == MessagePacket::kTypeProbeEcho && header.sequence == barrierSequence;
        packet->Release();
    }
    if (kit)
        kit->Release();
    return echo;
}

void drain(Peer& peer) {
    while (!peer.receive(0).empty()) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    SessionWatch* watch = new SessionWatch();
    UdpMessageSession* session = UdpMessageSession::create();
    FUZZ_CHECK(session->init(watch, &w.reactor, "127.0.0.1", w.peer.port, "127.0.0.1", 1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watch->ok && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FUZZ_CHECK(watch->ok);
    w.peer.aimAt(session->localPort());
    // The session's first probe.
    w.tick.advance(UdpMessageSession::kTimerPeriodMs);
    w.reactor.runDueTimers();
    FUZZ_CHECK(!w.peer.receive(2000).empty());

    const uint8_t* end = data + size;
    while (data < end) {
        const uint8_t kind = take(data, end);
        if (kind >= 0xF0) {
            w.tick.advance((kind - 0xEF) * 20);
            w.reactor.runDueTimers();
            drain(w.peer);
            continue;
        }
        const uint64_t sequence = (kind & 1) ? take(data, end) : 0;
        const size_t length = std::min<size_t>(take(data, end), static_cast<size_t>(end - data));
        if (kind & 1) {
            const uint8_t type = kFuzzMessageTypes[(kind >> 1) % sizeof(kFuzzMessageTypes)];
            w.peer.send(
                fuzzMessageDatagram(type, kind & 0x40, sequence, kind & 0x20, data, length));
        } else {
            w.peer.send(std::vector<uint8_t>(data, data + length));
        }
        data += length;
    }

    // Still alive: a probe that acknowledges nothing is echoed (or the session has said it
    // closed). The probe goes again every 50 ms, since a flood of datagrams may have filled the
    // session's socket buffer.
    const uint64_t barrierSequence = kFirstBarrierSequence + w.inputs++;
    const std::vector<uint8_t> barrier =
        fuzzMessageDatagram(MessagePacket::kTypeProbe, true, barrierSequence, false, nullptr, 0);
    bool answered = false;
    const auto barrierDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!answered && !watch->closed && std::chrono::steady_clock::now() < barrierDeadline) {
        w.peer.send(barrier);
        const auto resend = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (!answered && std::chrono::steady_clock::now() < resend)
            answered = isBarrierEcho(w.peer.receive(10), barrierSequence);
    }
    FUZZ_CHECK(answered || watch->closed);

    session->fini();
    session->Release();
    watch->Release();
    drain(w.peer);
    return 0;
}
