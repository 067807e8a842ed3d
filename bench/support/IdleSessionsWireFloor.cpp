/*
 * Sends the probe and echo traffic of idle sessions over bare loopback sockets and measures the
 * processor use of the session side's threads. Each session gets a socket pair, and each side has
 * one timer thread sending probes and one I/O thread answering them, so a probe crosses to the
 * other side's I/O thread and its echo comes back to be counted. After a settling time, usage
 * samples and datagram counts are taken around a window. The four threads share the socket lists
 * and the stop signals, so they are joined before any of these go away.
 */
#include "bench/support/IdleSessionsWireFloor.h"

#include "bench/support/LoopbackSocketPair.h"
#include "platform/netkit/ReceiveBatch.h"
#include "platform/thread/TickSource.h"
#include "tests/support/MessageDatagram.h"
#include "transport/MessagePacket.h"
#include "transport/UdpMessageSession.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <queue>
#include <set>
#include <thread>
#include <utility>

namespace orvo {
namespace {

constexpr uint64_t kProbeMs = UdpMessageSession::kProbeIntervalMs;
// More ready sockets than this are no loss: the level-triggered set reports the rest at the next
// wait.
constexpr int kMaxReadyPerWait = 128;

// A counter that one thread writes and others read: no locked instruction on the hot path.
class SingleWriterCount {
public:
    // The load and the store are separate steps, so two writers could both read 7 and both store
    // 8. Each counter therefore belongs to one thread.
    void add() {
        value_.store(value_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    uint64_t read() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> value_{0};
};

// A control packet as the session sends it: header and a body of one byte.
std::vector<uint8_t> controlDatagram(uint8_t type) {
    MessagePacketHeader header;
    header.type = type;
    return MessageDatagram::encode(header, std::string(1, '\0'), 0);
}

// The size check keeps an empty or one-byte datagram from being read past its end.
bool isProbe(const uint8_t* bytes, size_t size) {
    // The message type is the RTP payload type, below the marker bit of the second byte.
    return size > 1 && (bytes[1] & 0x7f) == MessagePacket::kTypeProbe;
}

// The tick is in milliseconds of CLOCK_MONOTONIC: 12345 becomes 12 s and 345,000,000 ns. The sleep
// may end early on a signal, so the caller checks the clock again.
void sleepUntilTick(uint64_t tick) {
    const timespec until{static_cast<time_t>(tick / 1000),
                         static_cast<long>(tick % 1000) * 1000000};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

// The timer side: every socket's probe each 100 ms at its phase, until `stop`; the probes due
// at one point leave in one wake-up.
void runProbes(const std::vector<int>& sockets, const std::vector<uint64_t>& phasesMs,
               const std::atomic<bool>& stop, SingleWriterCount* sent) {
    const std::vector<uint8_t> probe = controlDatagram(MessagePacket::kTypeProbe);
    ITickSource* tick = SystemTickSource::instance();
    // The first round starts at the next whole 100 ms.
    const uint64_t round = (tick->nowMs() / kProbeMs + 1) * kProbeMs;
    using Due = std::pair<uint64_t, size_t>;  // point, session
    // std::greater puts the earliest point on top; equal points go by session index.
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> schedule;
    for (size_t i = 0; i < sockets.size(); ++i)
        schedule.push({round + phasesMs[i], i});
    // The list of sockets must not be empty, since top() needs an entry. The flag is seen only
    // between sleeps, so stopping can wait for the next due point.
    while (!stop.load(std::memory_order_relaxed)) {
        const Due next = schedule.top();
        if (next.first > tick->nowMs()) {
            sleepUntilTick(next.first);
            continue;
        }
        schedule.pop();
        ::send(sockets[next.second], probe.data(), probe.size(), MSG_DONTWAIT);
        sent->add();
        // Counted from the planned point, not from now, so lateness does not add up: a probe due
        // at 1230 and sent at 1233 is next due at 1330.
        schedule.push({next.first + kProbeMs, next.second});
    }
}

// The I/O side: waits for every socket in one epoll set, reads each ready one as the reactor
// does (recvmmsg until a batch comes back short) and echoes each probe with one send, until
// `stopEvent` is readable.
void runAnswers(const std::vector<int>& sockets, int stopEvent, SingleWriterCount* received,
                SingleWriterCount* sent) {
    const std::vector<uint8_t> echo = controlDatagram(MessagePacket::kTypeProbeEcho);
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    // One step past the last socket, so that the index equal to sockets.size() stands for the stop
    // event.
    for (size_t i = 0; i <= sockets.size(); ++i) {
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.u64 = i;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, i < sockets.size() ? sockets[i] : stopEvent, &interest);
    }
    ReceiveBatch& batch = ReceiveBatch::ofThisThread();
    epoll_event ready[kMaxReadyPerWait];
    for (bool running = true; running;) {
        const int count = ::epoll_wait(poller, ready, kMaxReadyPerWait, -1);
        for (int r = 0; r < count; ++r) {
            const size_t session = ready[r].data.u64;
            if (session == sockets.size()) {
                // The other sockets of this wake-up are still served before the loop ends. The
                // event is never read, so it stays readable and one write ends both I/O threads.
                running = false;
                continue;
            }
            int read;
            do {
                read = batch.receive(sockets[session]);
                for (int d = 0; d < read; ++d) {
                    received->add();
                    // Echoes are counted but not answered; otherwise two sides would echo each
                    // other without end.
                    if (isProbe(batch.datagram(d), batch.size(d))) {
                        ::send(sockets[session], echo.data(), echo.size(), MSG_DONTWAIT);
                        sent->add();
                    }
                }
            } while (read == ReceiveBatch::kDatagrams);
        }
    }
    ::close(poller);
}

} // namespace

// Returns early, without usage figures, when there are no sessions, a pair does not open or the
// event cannot be made.
IdleSessionsWireFloor::Figures IdleSessionsWireFloor::measure(
    const std::vector<LoopbackProbePhases::Session>& sessions, const std::string& sessionAddress,
    const std::string& peerAddress, double settleSeconds, double windowSeconds) {
    Figures figures;
    if (sessions.empty())
        return figures;
    std::vector<std::unique_ptr<LoopbackSocketPair>> pairs;
    std::vector<int> sessionSockets, peerSockets;
    std::vector<uint64_t> sessionPhases, peerPhases;
    for (const LoopbackProbePhases::Session& session : sessions) {
        pairs.push_back(std::make_unique<LoopbackSocketPair>(sessionAddress, peerAddress));
        if (!pairs.back()->isOpen())
            return figures;
        sessionSockets.push_back(pairs.back()->socket(0));
        peerSockets.push_back(pairs.back()->socket(1));
        sessionPhases.push_back(session.clientPhaseMs);
        peerPhases.push_back(session.serverPhaseMs);
    }
    // Distinct phases, as sessions sharing one can share a wake-up: phases 10, 10 and 40 give 2
    // points.
    figures.sessionPoints =
        static_cast<int>(std::set<uint64_t>(sessionPhases.begin(), sessionPhases.end()).size());
    figures.peerPoints =
        static_cast<int>(std::set<uint64_t>(peerPhases.begin(), peerPhases.end()).size());
    const int stopEvent = ::eventfd(0, EFD_CLOEXEC);
    if (stopEvent < 0)
        return figures;

    std::atomic<bool> stop{false};
    std::atomic<int> timerTid{0}, ioTid{0};
    // The peer threads count into peerUnused, which keeps their traffic out of the figures.
    SingleWriterCount probesSent, received, echoesSent, peerUnused[3];
    std::thread sessionTimer([&] {
        timerTid = static_cast<int>(gettid());
        runProbes(sessionSockets, sessionPhases, stop, &probesSent);
    });
    std::thread sessionIo([&] {
        ioTid = static_cast<int>(gettid());
        runAnswers(sessionSockets, stopEvent, &received, &echoesSent);
    });
    std::thread peerTimer([&] { runProbes(peerSockets, peerPhases, stop, &peerUnused[0]); });
    std::thread peerIo(
        [&] { runAnswers(peerSockets, stopEvent, &peerUnused[1], &peerUnused[2]); });

    std::this_thread::sleep_for(std::chrono::duration<double>(settleSeconds));
    // With nothing lost, a session makes four per round: its probe, the echo to it, the peer's
    // probe and the echo sent back. At 100 ms a round that is 40 a second.
    const auto datagrams = [&] { return probesSent.read() + echoesSent.read() + received.read(); };
    const uint64_t datagramsBefore = datagrams();
    const ProcessUsage before = ProcessUsage::sample();
    std::this_thread::sleep_for(std::chrono::duration<double>(windowSeconds));
    const ProcessUsage after = ProcessUsage::sample();
    const uint64_t datagramsAfter = datagrams();

    // The flag ends the timer threads; the I/O threads block without a time-out and need the
    // event.
    stop = true;
    const uint64_t one = 1;
    (void)!::write(stopEvent, &one, sizeof one);
    sessionTimer.join();
    sessionIo.join();
    peerTimer.join();
    peerIo.join();
    ::close(stopEvent);

    const int timer = timerTid, io = ioTid;
    figures.timer = after.shareSince(
        before, [&](const ProcessUsage::Thread& thread) { return thread.tid == timer; });
    figures.io = after.shareSince(
        before, [&](const ProcessUsage::Thread& thread) { return thread.tid == io; });
    figures.sessionSide = after.shareSince(before, [&](const ProcessUsage::Thread& thread) {
        return thread.tid == timer || thread.tid == io;
    });
    // Divides by the time between the samples, as a sleep can overrun: 2010 datagrams in 5.025 s
    // are 400 a second.
    figures.datagramsPerSecond = static_cast<double>(datagramsAfter - datagramsBefore) /
                                 (after.atSeconds - before.atSeconds);
    return figures;
}

} // namespace orvo
