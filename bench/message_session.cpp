// Message sessions on loopback through the fault relay, against the same bytes over a loopback
// TCP connection, what idle sessions cost, and what a long fragmented message costs the receive
// window against a short one.
#include "platform/netkit/Reactor.h"
#include "platform/netkit/RtpPacket.h"
#include "tests/support/LatencyPercentiles.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/RecordingMessageObserver.h"
#include "tests/support/RelayedSessionPair.h"
#include "transport/MessagePacket.h"
#include "transport/ReceiveWindow.h"
#include "transport/UdpMessageSession.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;
using Records = RecordingMessageObserver::Records;

constexpr size_t kBulkBytes = 1024 * 1024;
constexpr size_t kSmallBytes = 100;
// Bounds each wait for a delivery, so lost data ends a run with an error instead of hanging it.
constexpr auto kDeadline = std::chrono::seconds(30);

void reportPercentiles(benchmark::State& state, std::vector<double> microseconds) {
    // Happens when the first delivery already failed; the counters are then left out.
    if (microseconds.empty())
        return;
    const LatencyPercentiles percentiles = LatencyPercentiles::of(std::move(microseconds));
    state.counters["p50_us"] = percentiles.p50;
    state.counters["p99_us"] = percentiles.p99;
}

double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A connected loopback TCP pair whose receiving end is drained by its own thread, so a writer
// waits for delivery the way a session's user waits for onSessionRecv.
class TcpLink {
public:
    TcpLink() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port lets the kernel pick a free one, which getsockname reads back into the
        // address for the connect.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        writer_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The kernel completes this handshake through the listen backlog, so one thread can
        // connect first and accept afterwards.
        ok_ = ::connect(writer_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        reader_ = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        // Without TCP_NODELAY a small write could be held back until earlier data is acknowledged,
        // which would distort the latency figures.
        const int on = 1;
        ::setsockopt(writer_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        ok_ = ok_ && reader_ >= 0;
        // Started after reader_ is set, because drain reads it without a lock.
        drain_ = std::thread([this] { drain(); });
    }
    // The shutdown makes the blocked recv return, which ends drain and lets the join finish. The
    // descriptors are closed only after that, so the thread cannot read from a closed or reused
    // one.
    ~TcpLink() {
        ::shutdown(writer_, SHUT_RDWR);
        drain_.join();
        ::close(writer_);
        ::close(reader_);
    }
    bool ok() const { return ok_; }
    // Writes the bytes and waits until the far end has read them all.
    bool deliver(const std::string& bytes) {
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::send(writer_, bytes.data() + written, bytes.size() - written, 0);
            if (n <= 0)
                return false;
            written += static_cast<size_t>(n);
        }
        // Both totals run over the whole life of the link: after a first message of 1 MiB, the
        // second waits until received_ reaches 2097152.
        expected_ += bytes.size();
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, kDeadline, [&] { return received_ >= expected_; });
    }

private:
    void drain() {
        std::vector<char> buffer(256 * 1024);
        while (true) {
            const ssize_t n = ::recv(reader_, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_ += static_cast<size_t>(n);
            }
            arrived_.notify_all();
        }
    }

    int writer_ = -1;
    int reader_ = -1;
    bool ok_ = false;
    // Touched only by the thread that calls deliver, so it needs no lock; received_ is shared with
    // drain and guarded by mutex_.
    size_t expected_ = 0;
    std::mutex mutex_;
    std::condition_variable arrived_;
    size_t received_ = 0;
    std::thread drain_;
};

// Sends `message` from client to server and waits for its delivery.
bool deliverThroughRelay(RelayedSessionPair& pair, const std::string& message, size_t* delivered) {
    if (!pair.clientObserver->sendAsUser(pair.client, message))
        return false;
    // The observer's records add up over the run, so the wait is for a running count: the third
    // send waits for three messages. The caller must start the counter at 0 with a new pair, and a
    // refused send leaves it unchanged.
    const size_t count = ++*delivered;
    return pair.serverObserver->waitFor(
        [count](const Records& r) { return r.messages.size() >= count; }, kDeadline);
}

void BM_MessageSessionGoodput(benchmark::State& state) {
    RelayedSessionPair pair;
    pair.serverObserver->keepBodies = false;
    if (!pair.open()) {
        state.SkipWithError("sessions did not open");
        return;
    }
    // Set only after the sessions are open, so the opening does not run under this loss rate. An
    // argument of 5 becomes 0.05.
    pair.setLoss(static_cast<double>(state.range(0)) / 100.0);
    const std::string message(kBulkBytes, 'g');
    size_t delivered = 0;
    for (auto _ : state)
        if (!deliverThroughRelay(pair, message, &delivered)) {
            // SkipWithError only marks the run as failed, so the loop has to be left explicitly.
            state.SkipWithError("message not delivered");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes));
}
// Real time is the measure because the calling thread waits while other threads carry the message;
// its CPU time alone would overstate the goodput.
BENCHMARK(BM_MessageSessionGoodput)
    ->ArgName("lossPercent")
    ->Arg(0)
    ->Arg(5)
    ->Arg(20)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TcpGoodput(benchmark::State& state) {
    TcpLink link;
    if (!link.ok()) {
        state.SkipWithError("no TCP connection");
        return;
    }
    // The same size as in the session benchmark, also sent one message at a time, so the byte
    // rates compare directly. No loss is applied to this link.
    const std::string message(kBulkBytes, 'g');
    for (auto _ : state)
        if (!link.deliver(message)) {
            state.SkipWithError("bytes not delivered");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulkBytes));
}
BENCHMARK(BM_TcpGoodput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MessageSessionSmallLatency(benchmark::State& state) {
    RelayedSessionPair pair;
    if (!pair.open()) {
        state.SkipWithError("sessions did not open");
        return;
    }
    pair.setLoss(static_cast<double>(state.range(0)) / 100.0);
    const std::string message(kSmallBytes, 's');
    std::vector<double> latencies;
    size_t delivered = 0;
    for (auto _ : state) {
        // Each sample runs from the send until this thread has woken up and seen the delivery. The
        // next message starts only then, so no sample includes queueing behind an earlier one.
        const auto start = Clock::now();
        if (!deliverThroughRelay(pair, message, &delivered)) {
            state.SkipWithError("message not delivered");
            break;
        }
        latencies.push_back(microsecondsSince(start));
    }
    reportPercentiles(state, latencies);
}
BENCHMARK(BM_MessageSessionSmallLatency)
    ->ArgName("lossPercent")
    ->Arg(0)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_TcpSmallLatency(benchmark::State& state) {
    TcpLink link;
    if (!link.ok()) {
        state.SkipWithError("no TCP connection");
        return;
    }
    const std::string message(kSmallBytes, 's');
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!link.deliver(message)) {
            state.SkipWithError("bytes not delivered");
            break;
        }
        latencies.push_back(microsecondsSince(start));
    }
    reportPercentiles(state, latencies);
}
BENCHMARK(BM_TcpSmallLatency)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Idle sessions (ready, nothing to send, their peer never answers): context switches and CPU
// time of the whole process per second.
void BM_IdleSessionWakeups(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Reactor reactor({2, nullptr, false});
    RawUdpPeer sink;
    RecordingMessageObserver* observer = new RecordingMessageObserver();
    std::vector<UdpMessageSession*> sessions;
    bool opened = reactor.start();
    // The first failure clears opened and stops the loop. A session is stored before its init, so
    // one whose init fails still goes through the cleanup below.
    for (int i = 0; opened && i < count; ++i) {
        sessions.push_back(UdpMessageSession::create());
        // A silence limit far beyond the measurement.
        opened =
            sessions.back()->init(observer, &reactor, "127.0.0.1", sink.port(), "127.0.0.1", 1000);
    }
    // Sampling starts only once the count of oks equals the number of sessions, which keeps the
    // opening work out of the figures.
    opened = opened && observer->waitFor([count](const Records& r) { return r.oks == count; });
    double wakeups = 0, cpuMs = 0, seconds = 0;
    for (auto _ : state) {
        if (!opened) {
            // Leaves the loop rather than the function, since the sessions, the reactor and the
            // observer still have to be cleaned up.
            state.SkipWithError("sessions did not open");
            break;
        }
        const ProcessUsage before = ProcessUsage::sample();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const ProcessUsage after = ProcessUsage::sample();
        const double window = after.atSeconds - before.atSeconds;
        seconds += window;
        wakeups += after.switchesPerSecondSince(before) * window;
        // Percent times seconds times 10 gives milliseconds: 5 percent over 1 s is 0.05 s, or 50
        // ms.
        cpuMs += after.cpuPercentSince(before) * window * 10.0;
    }
    if (seconds > 0) {
        state.counters["wakeups_per_s"] = wakeups / seconds;
        state.counters["cpu_ms_per_s"] = cpuMs / seconds;
    }
    // The order matters: the sessions were given the reactor and the observer, so they finish
    // while the reactor still runs, and the observer is released last.
    for (UdpMessageSession* session : sessions) {
        session->fini();
        session->Release();
    }
    reactor.stop();
    observer->Release();
}
BENCHMARK(BM_IdleSessionWakeups)
    ->ArgName("sessions")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Feeds the window `messages` messages of `fragments` fragments each in order, taking what is
// complete after every fragment as the session does; the time per fragment in nanoseconds.
double nanosecondsPerFragment(ReceiveWindow& window, size_t fragments, size_t messages) {
    const std::string body(700, 'f');
    const auto start = Clock::now();
    for (size_t m = 0; m < messages; ++m) {
        for (size_t f = 0; f < fragments; ++f) {
            MessagePacket* packet = MessagePacket::create(MessagePacket::kTypeSignal, body.data(),
                                                          body.size(), RtpPacket::kPackModeWire);
            MessagePacketHeader header;
            header.type = MessagePacket::kTypeSignal;
            // Only the last fragment of a message carries the marker: with 64 fragments that is f
            // = 63.
            header.marker = f + 1 == fragments;
            // Taking the number from the window keeps the fragments in order, also across messages
            // and across calls that reuse the window.
            header.sequence = static_cast<uint64_t>(window.next());
            packet->setHeader(header);
            window.accept(packet);
            packet->Release();
            // Asking after each fragment puts the check of a still incomplete message into the
            // figure: a check that walked all stored fragments would make the cost per fragment
            // grow with the message length.
            while (MessagePacket* message = window.takeMessage())
                message->Release();
        }
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
           static_cast<double>(fragments * messages);
}

// A message of `fragments` fragments against the same number of fragments in messages of 64:
// with the cost of a fragment independent of the message it belongs to, the ratio stays near 1.
void BM_ReceiveWindowLongMessage(benchmark::State& state) {
    const size_t fragments = static_cast<size_t>(state.range(0));
    ReceiveWindow baselineWindow;
    // For 1024 fragments this is 16 messages of 64. The argument must be at least 64, or the
    // integer division gives no messages and the result is divided by zero; a multiple of 64 keeps
    // both fragment counts equal.
    const double baseline = nanosecondsPerFragment(baselineWindow, 64, fragments / 64);
    // One window serves all iterations, so its sequence numbers keep rising; the baseline has a
    // window of its own.
    ReceiveWindow window;
    double total = 0;
    for (auto _ : state)
        total += nanosecondsPerFragment(window, fragments, 1);
    const double perFragment = total / static_cast<double>(state.iterations());
    state.counters["ns_per_fragment"] = perFragment;
    state.counters["x_64_fragment_messages"] = perFragment / baseline;
}
BENCHMARK(BM_ReceiveWindowLongMessage)
    ->ArgName("fragments")
    ->Arg(1024)
    ->Arg(ReceiveWindow::kMaxPackets)
    ->Unit(benchmark::kMillisecond);

} // namespace
