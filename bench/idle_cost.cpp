// What idle joined channels cost: N = 1, 10 and 100 channels of the real engine (over the
// stand-in media engine), each joined to a room of its own on the loopback room server, which
// runs as a child process so that its threads do not count. Over a window (--window_s, default
// 3 s; 30 on request) with nothing to do, opened --settle_s (default 1 s) after the joins (7 s
// lets the API connection's idle close pass, so only the channels' own sessions remain), from
// the scheduler's per-thread run time and context switches: CPU in percent of one core and
// wake-ups a second of the whole process, of the library's own threads (lib_*; the reactor's
// I/O threads net_io_* and timer thread net_timer_* among them) and of the stand-in media
// engine's threads (media_*, named "avcore_*", whose work a real media engine would do); the
// datagrams a second the client sends and receives (the UDP counters of the network namespace,
// so run it under netns-run), threads and resident memory, the join time of all N (the first
// joinChannel to the last onJoinChannelSuccess) and the release(true) time. Each against
// baselines of the same run: an engine initialised with no channel over the same window
// (*_x_idle_engine), a bare thread hand-off for the times (*_x_handoff), and the CPU one
// loopback datagram costs sent and received on one busy thread (datagram_cpu_us) or bounced
// between two threads that sleep until it arrives (woken_datagram_cpu_us), and what a thread
// asleep for 10 ms pays to answer one datagram (sparse_echo_cpu_us: a wake-up from idle, as an
// idle session's are).
// The wire floors: what idle sessions' wire costs their side with bare sockets and threads.
// For one session, in the first benchmark (wire_floor_cpu_pct: a probe sent on a clock wake-up,
// its echo read, the peer's probe read and answered, each 100 ms); lib_cpu_x_wire_floor is the
// library's CPU per channel over it (with more channels than one their wake-ups are shared, so
// it falls below 1). For as many sessions as channels, measured by each BM_IdleJoinedChannels
// right after its channels are released, over a window as long as theirs
// (wire_floor_n_cpu_pct, wire_floor_n_wakeups_per_s; by thread wire_floor_n_timer_* and
// wire_floor_n_io_*; wire_floor_n_datagrams_per_s to check it moves what the channels move): a
// timer thread wakes at the clock's 5 ms points and sends every probe due there, each session's
// every 100 ms, and an I/O thread waits in epoll for all N sockets, reads with recvmmsg and
// answers each peer probe with one send; the peer echoes at once and probes each session every
// 100 ms. The phases are the channels' own: once the channels' window is over, the benchmark
// reads off loopback (a packet socket, so run as root, as netns-run does) at which 5 ms point
// of 100 ms each channel's probes leave and the room server's probes to it, and the floor sends
// its probes both ways at those points. So its packets go at the times the library's went,
// whatever spread the joins one after another and the late timer runs since gave them
// (wire_floor_n_points and wire_floor_n_peer_points: how many of the 20 points they fill).
// lib_cpu_x_wire_floor_n is the library's CPU for the channels (less the idle engine's) over
// the N-session floor, lib_wakeups_x_wire_floor_n its wake-ups over the floor's, and
// net_io_cpu_x_wire_floor_n_io and net_timer_cpu_x_wire_floor_n_timer the same by thread.
// lib_cpu_x_datagram_floor is the library's CPU over what its datagrams alone cost at the busy
// rate; lib_cpu_us_per_wakeup sets it against the wake-ups. BM_ProbeAnswer: what one message
// session's I/O thread spends to receive a probe and send its echo, woken for each or kept busy
// by bursts, against the same busy floor of one datagram sent and received.
// BM_TimerRunPerProbe: what the timer side costs per probe apart from the send itself.
#include "bench/support/IdleSessionsWireFloor.h"
#include "bench/support/LoopbackProbePhases.h"
#include "bench/support/LoopbackSocketPair.h"
#include "include/OrvoSdk.h"
#include "platform/netkit/Reactor.h"
#include "platform/thread/ManualTickSource.h"
#include "room/EngineSingleton.h"
#include "room/OrvoEngineImpl.h"
#include "tests/support/BareHandoff.h"
#include "tests/support/MessageDatagram.h"
#include "tests/support/RawUdpPeer.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/RoomServerProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "transport/MessagePacket.h"
#include "transport/UdpMessageSession.h"

#include <benchmark/benchmark.h>

#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;

const char kServerHost[] = "127.0.0.94";
// The room server's API port, whose connection is not a channel's.
constexpr uint16_t kApiPort = 3000;
// The N-session wire floor's two sides.
const char kFloorSessionHost[] = "127.0.0.14";
const char kFloorPeerHost[] = "127.0.0.18";
// How long the channels' probe phases are read off the wire: a few probes of each.
constexpr double kPhaseReadSeconds = 0.5;
// The floor's sockets and threads start up before its window opens.
constexpr double kFloorSettleSeconds = 0.5;
constexpr auto kDeadline = std::chrono::seconds(60);
// Joins and the first API exchanges settle before the window opens.
double settleSeconds = 1;
double windowSeconds = 3;

double millisBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Counts the joins and errors of every channel.
class JoinCounter : public IOrvoChannelEventHandler {
public:
    void onJoinChannelSuccess(IOrvoChannel*, const char*, int) override { note(joins_); }
    void onError(IOrvoChannel*, int code, const char* message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (errors_++ == 0)
            firstError_ = std::to_string(code) + " " + (message ? message : "");
        changed_.notify_all();
    }

    // Waits for `count` joins; false after the deadline. Errors of other requests (the
    // reports, whose servers the benchmark does not run) do not stop a join.
    bool waitJoins(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return joins_ >= count; });
    }
    // How many joins came, and the first error.
    std::string failure() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::to_string(joins_) + " channels joined in time; first error: " + firstError_;
    }
    int errors() {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }

private:
    void note(int& counter) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counter;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int joins_ = 0;
    int errors_ = 0;
    std::string firstError_;
};

class QuietEngineHandler : public IOrvoEngineEventHandler {};

// The room server program, started once for the whole run.
RoomServerProcess& roomServer() {
    static RoomServerProcess server(ORVO_ROOM_SERVER_PROGRAM, {"--host", kServerHost});
    static const bool ready = server.started() &&
                              server.nextLine().find("room server ready") != std::string::npos;
    if (!ready)
        std::abort();
    return server;
}

// One initialised engine pointed at the room server; logs to a file of its own.
struct IdleWorld {
    IdleWorld() {
        roomServer();
        waitUntil([] { return !engineDeletionInProgress(); }, std::chrono::seconds(30));
        setSdkEnableLoggers(1, false);
        setSdkLogFile(logs.file("orvokit.log").c_str());
        engine = static_cast<OrvoEngineImpl*>(createRtcEngine());
        const std::string parameters = std::string("{\"server\":\"") + kServerHost + "\"}";
        InitContext context;
        context.handler = &handler;
        context.appId = "benchapp";
        context.parameters = parameters.c_str();
        ok = engine && engine->initialize(&context) == kOrvoOk;
    }
    ~IdleWorld() { release(); }

    // Creates and joins `count` channels, each to a room of its own; the time from the first
    // call to the last join, or a negative value on a failure.
    double joinChannels(int count) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < count; ++i) {
            IOrvoChannel* channel = engine->createChannel(("idleroom" + std::to_string(i)).c_str());
            const JoinChannelOptions options;
            if (!channel || channel->registerEventHandler(&joins) != kOrvoOk ||
                channel->joinChannel("", nullptr, "idler", &options) != kOrvoOk)
                return -1;
        }
        if (!joins.waitJoins(count))
            return -1;
        return millisBetween(start, Clock::now());
    }
    // The release(true) time in milliseconds.
    double release() {
        if (!engine)
            return 0;
        const Clock::time_point start = Clock::now();
        engine->release(true);
        engine = nullptr;
        return millisBetween(start, Clock::now());
    }

    ScratchFolder logs{"orvo_bench_idle"};
    QuietEngineHandler handler;
    JoinCounter joins;
    OrvoEngineImpl* engine = nullptr;
    bool ok = false;
};

// The UDP datagrams sent in this network namespace so far. On loopback every datagram one side
// receives the other sent, so with the room server as the only peer this counts the client's
// datagrams both ways.
double namespaceDatagramsSent() {
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.compare(0, 4, "Udp:") != 0)
            continue;
        std::istringstream nameFields(names), valueFields(values);
        std::string name, value;
        while (nameFields >> name && valueFields >> value)
            if (name == "OutDatagrams")
                return std::atof(value.c_str());
    }
    return 0;
}

bool isMediaEngineThread(const ProcessUsage::Thread& thread) {
    return thread.name.compare(0, 7, "avcore_") == 0;
}

struct IdleFigures {
    ProcessUsage::Share process;
    ProcessUsage::Share library;  // every thread but the stand-in's and the benchmark's own
    ProcessUsage::Share netIo;
    ProcessUsage::Share netTimer;
    ProcessUsage::Share media;
    double rusageCpuPercent = 0;
    double datagramsPerSecond = 0;
    int threads = 0;
    double residentKiB = 0;
};

// The process over one window in which nothing is asked of it.
IdleFigures measureIdleWindow() {
    std::this_thread::sleep_for(std::chrono::duration<double>(settleSeconds));
    const int benchThread = static_cast<int>(getpid());
    const double datagramsBefore = namespaceDatagramsSent();
    const ProcessUsage before = ProcessUsage::sample();
    std::this_thread::sleep_for(std::chrono::duration<double>(windowSeconds));
    const ProcessUsage after = ProcessUsage::sample();
    const double datagrams = namespaceDatagramsSent() - datagramsBefore;
    IdleFigures figures;
    figures.process = after.shareSince(before, [](const ProcessUsage::Thread&) { return true; });
    figures.library = after.shareSince(before, [&](const ProcessUsage::Thread& thread) {
        return thread.tid != benchThread && !isMediaEngineThread(thread);
    });
    figures.netIo = after.shareSince(
        before, [](const ProcessUsage::Thread& thread) { return thread.name == "orvo_net_io"; });
    figures.netTimer = after.shareSince(
        before, [](const ProcessUsage::Thread& thread) { return thread.name == "orvo_net_timer"; });
    figures.media = after.shareSince(before, isMediaEngineThread);
    figures.rusageCpuPercent = after.cpuPercentSince(before);
    figures.datagramsPerSecond = datagrams / (after.atSeconds - before.atSeconds);
    figures.threads = after.threads;
    figures.residentKiB = after.residentKiB;
    return figures;
}

// CPU microseconds of the threads `selects` accepts per datagram while `work` moves
// `datagrams` datagrams.
template <typename Work>
double cpuMicrosPerDatagram(int datagrams, Work work,
                            const std::function<bool(const ProcessUsage::Thread&)>& selects) {
    const ProcessUsage before = ProcessUsage::sample();
    work();
    const ProcessUsage after = ProcessUsage::sample();
    const ProcessUsage::Share share = after.shareSince(before, selects);
    return share.cpuPercent / 100.0 * (after.atSeconds - before.atSeconds) * 1e6 / datagrams;
}

bool anyThread(const ProcessUsage::Thread&) {
    return true;
}

// One thread sends and receives: the kernel's cost of a datagram without any wake-up.
double busyDatagramMicros() {
    constexpr int kDatagrams = 20000;
    LoopbackSocketPair pair;
    return cpuMicrosPerDatagram(
        kDatagrams,
        [&] {
            for (int i = 0; i < kDatagrams; ++i) {
                pair.send(0);
                pair.receive(1);
            }
        },
        anyThread);
}

// A datagram bounced between two threads, each asleep until it arrives: a datagram and a
// wake-up each.
double wokenDatagramMicros() {
    constexpr int kBounces = 2000;
    LoopbackSocketPair pair;
    std::thread echo([&] {
        for (int i = 0; i < kBounces; ++i) {
            pair.receive(1);
            pair.send(1);
        }
    });
    const double micros = cpuMicrosPerDatagram(
        2 * kBounces,
        [&] {
            for (int i = 0; i < kBounces; ++i) {
                pair.send(0);
                pair.receive(0);
            }
        },
        anyThread);
    echo.join();
    return micros;
}

// What an idle session's thread pays per probe it answers: asleep for 10 ms, woken by one
// datagram, it sends one back. The answering thread's CPU per datagram it answers.
double sparseEchoMicros() {
    constexpr int kProbes = 100;
    LoopbackSocketPair pair;
    std::atomic<int> echoThread{0};
    std::thread echo([&] {
        echoThread = static_cast<int>(gettid());
        for (int i = 0; i < kProbes; ++i) {
            pair.receive(1);
            pair.send(1);
        }
        pair.receive(1);  // lives until measured
    });
    waitUntil([&] { return echoThread != 0; }, std::chrono::seconds(5));
    const double micros = cpuMicrosPerDatagram(
        kProbes,
        [&] {
            for (int i = 0; i < kProbes; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                pair.send(0);
                pair.receive(0);
            }
        },
        [&](const ProcessUsage::Thread& thread) { return thread.tid == echoThread; });
    pair.send(0);
    echo.join();
    return micros;
}

// Sleeps until `spacing` after `*next` on the monotonic clock and moves `*next` there.
void sleepOneSpacing(timespec* next, std::chrono::milliseconds spacing) {
    const long nanos = next->tv_nsec + static_cast<long>(spacing.count()) * 1000000;
    next->tv_sec += nanos / 1000000000;
    next->tv_nsec = nanos % 1000000000;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr);
}

// What one idle session's wire costs its side with nothing but bare sockets: every 100 ms a
// thread woken by its clock sends a probe, the peer echoes it at once and sends its own probe
// 10 ms later, which a second thread, asleep until it comes, answers. Those are an idle
// channel's three wake-ups of each 100 ms (probe, echo, the peer's probe and its answer); the
// peer's threads play the room server and do not count. Percent of one core of the two
// session-side threads.
double idleWireFloorPercent() {
    constexpr int kRounds = 50;
    constexpr auto kProbeSpacing = std::chrono::milliseconds(100);
    constexpr auto kPeerPhase = std::chrono::milliseconds(10);
    enum : uint8_t { kProbe = 1, kEcho = 2, kStop = 3 };
    LoopbackSocketPair pair;
    std::atomic<int> senderTid{0}, answererTid{0};
    std::thread answerer([&] {
        answererTid = static_cast<int>(gettid());
        for (int kind = 0; kind != kStop && kind != -1;) {
            kind = pair.receive(0);
            if (kind == kProbe)
                pair.send(0, kEcho);
        }
    });
    std::thread peer([&] {
        for (int kind = 0; kind != kStop && kind != -1;) {
            kind = pair.receive(1);
            if (kind == kProbe)
                pair.send(1, kEcho);
        }
    });
    waitUntil([&] { return answererTid != 0; }, std::chrono::seconds(5));
    const ProcessUsage before = ProcessUsage::sample();
    std::thread peerProbes([&] {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        sleepOneSpacing(&next, kPeerPhase);
        for (int i = 0; i < kRounds; ++i) {
            sleepOneSpacing(&next, kProbeSpacing);
            pair.send(1, kProbe);
        }
    });
    // The sender lives until the window is read: a thread that has ended is not counted.
    std::promise<void> sent, measured;
    std::thread sender([&] {
        senderTid = static_cast<int>(gettid());
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int i = 0; i < kRounds; ++i) {
            sleepOneSpacing(&next, kProbeSpacing);
            pair.send(0, kProbe);
        }
        // The last round's echo and peer probe come before the window closes.
        sleepOneSpacing(&next, kProbeSpacing);
        sent.set_value();
        measured.get_future().wait();
    });
    sent.get_future().wait();
    peerProbes.join();
    const ProcessUsage after = ProcessUsage::sample();
    measured.set_value();
    sender.join();
    pair.send(1, kStop);
    pair.send(0, kStop);
    answerer.join();
    peer.join();
    const int sessionSide[2] = {senderTid, answererTid};
    return after
        .shareSince(before,
                    [&](const ProcessUsage::Thread& thread) {
                        return thread.tid == sessionSide[0] || thread.tid == sessionSide[1];
                    })
        .cpuPercent;
}

// The baseline figures, measured by the first benchmark of the run.
IdleFigures idleEngine;
double handoffMillis = 0;
double datagramMicros = 0;
double wokenMicros = 0;
double sparseMicros = 0;
double wireFloorPercent = 0;

// The counters of one window's figures; `prefix` names the set of threads.
void countShare(benchmark::State& state, const std::string& prefix,
                const ProcessUsage::Share& share) {
    state.counters[prefix + "cpu_pct"] = share.cpuPercent;
    state.counters[prefix + "wakeups_per_s"] = share.wakeupsPerSecond;
}

void countWindow(benchmark::State& state, const IdleFigures& figures) {
    countShare(state, "", figures.process);
    countShare(state, "lib_", figures.library);
    countShare(state, "net_io_", figures.netIo);
    countShare(state, "net_timer_", figures.netTimer);
    countShare(state, "media_", figures.media);
    state.counters["rusage_cpu_pct"] = figures.rusageCpuPercent;
    state.counters["datagrams_per_s"] = figures.datagramsPerSecond;
    state.counters["threads"] = figures.threads;
}

void BM_IdleEngineWithoutChannels(benchmark::State& state) {
    handoffMillis = bareHandoffMillis();
    datagramMicros = busyDatagramMicros();
    wokenMicros = wokenDatagramMicros();
    sparseMicros = sparseEchoMicros();
    wireFloorPercent = idleWireFloorPercent();
    IdleWorld world;
    if (!world.ok) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    for (auto _ : state)
        idleEngine = measureIdleWindow();
    countWindow(state, idleEngine);
    state.counters["rss_kib"] = idleEngine.residentKiB;
    state.counters["handoff_ms"] = handoffMillis;
    state.counters["datagram_cpu_us"] = datagramMicros;
    state.counters["woken_datagram_cpu_us"] = wokenMicros;
    state.counters["sparse_echo_cpu_us"] = sparseMicros;
    state.counters["wire_floor_cpu_pct"] = wireFloorPercent;
}
BENCHMARK(BM_IdleEngineWithoutChannels)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A ratio that stays readable when the baseline is (nearly) zero.
double ratio(double value, double baseline) {
    return baseline > 1e-9 ? value / baseline : 0;
}

void BM_IdleJoinedChannels(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (handoffMillis <= 0) {
        state.SkipWithError("run the baseline first (no filter that leaves it out)");
        return;
    }
    IdleWorld world;
    if (!world.ok) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    double joinMillis = -1;
    IdleFigures idle;
    for (auto _ : state) {
        joinMillis = world.joinChannels(count);
        if (joinMillis < 0) {
            const std::string failure = world.joins.failure();
            state.SkipWithError(failure.c_str());
            return;
        }
        idle = measureIdleWindow();
    }
    // Where the channels' probes and the server's probes to them fell once the window was over.
    const std::vector<LoopbackProbePhases::Session> phases =
        LoopbackProbePhases::read(kServerHost, kApiPort, kPhaseReadSeconds);
    const double releaseMillis = world.release();
    if (static_cast<int>(phases.size()) != count) {
        const std::string failure = "the probes of " + std::to_string(phases.size()) +
                                    " channels were read off loopback (run as root)";
        state.SkipWithError(failure.c_str());
        return;
    }
    // The wire of as many sessions, with the channels' own phases both ways, over a window as
    // long as theirs.
    const IdleSessionsWireFloor::Figures floor = IdleSessionsWireFloor::measure(
        phases, kFloorSessionHost, kFloorPeerHost, kFloorSettleSeconds, windowSeconds);
    countWindow(state, idle);
    state.counters["cpu_x_idle_engine"] =
        ratio(idle.process.cpuPercent, idleEngine.process.cpuPercent);
    state.counters["lib_cpu_per_channel_pct"] =
        (idle.library.cpuPercent - idleEngine.library.cpuPercent) / count;
    state.counters["lib_wakeups_per_channel_s"] =
        (idle.library.wakeupsPerSecond - idleEngine.library.wakeupsPerSecond) / count;
    state.counters["wakeups_x_idle_engine"] =
        ratio(idle.process.wakeupsPerSecond, idleEngine.process.wakeupsPerSecond);
    state.counters["lib_cpu_us_per_datagram"] =
        ratio(idle.library.cpuPercent * 1e4, idle.datagramsPerSecond);
    state.counters["lib_wakeups_per_datagram"] =
        ratio(idle.library.wakeupsPerSecond, idle.datagramsPerSecond);
    // The client sends or receives each datagram, never both: half a send-and-receive each.
    state.counters["lib_cpu_x_datagram_floor"] =
        ratio(idle.library.cpuPercent * 1e4, idle.datagramsPerSecond * datagramMicros / 2);
    state.counters["lib_cpu_us_per_wakeup"] =
        ratio(idle.library.cpuPercent * 1e4, idle.library.wakeupsPerSecond);
    state.counters["lib_cpu_x_wire_floor"] =
        ratio(idle.library.cpuPercent - idleEngine.library.cpuPercent, wireFloorPercent * count);
    countShare(state, "wire_floor_n_", floor.sessionSide);
    countShare(state, "wire_floor_n_timer_", floor.timer);
    countShare(state, "wire_floor_n_io_", floor.io);
    state.counters["wire_floor_n_datagrams_per_s"] = floor.datagramsPerSecond;
    state.counters["wire_floor_n_points"] = floor.sessionPoints;
    state.counters["wire_floor_n_peer_points"] = floor.peerPoints;
    state.counters["lib_cpu_x_wire_floor_n"] = ratio(
        idle.library.cpuPercent - idleEngine.library.cpuPercent, floor.sessionSide.cpuPercent);
    state.counters["lib_wakeups_x_wire_floor_n"] =
        ratio(idle.library.wakeupsPerSecond - idleEngine.library.wakeupsPerSecond,
              floor.sessionSide.wakeupsPerSecond);
    state.counters["net_io_cpu_x_wire_floor_n_io"] =
        ratio(idle.netIo.cpuPercent - idleEngine.netIo.cpuPercent, floor.io.cpuPercent);
    state.counters["net_timer_cpu_x_wire_floor_n_timer"] =
        ratio(idle.netTimer.cpuPercent - idleEngine.netTimer.cpuPercent, floor.timer.cpuPercent);
    state.counters["threads_x_idle_engine"] = ratio(idle.threads, idleEngine.threads);
    state.counters["rss_kib_per_channel"] = (idle.residentKiB - idleEngine.residentKiB) / count;
    state.counters["rss_x_idle_engine"] = ratio(idle.residentKiB, idleEngine.residentKiB);
    state.counters["join_all_ms"] = joinMillis;
    state.counters["join_all_x_handoff"] = ratio(joinMillis, handoffMillis);
    state.counters["release_ms"] = releaseMillis;
    state.counters["release_x_handoff"] = ratio(releaseMillis, handoffMillis);
    state.counters["channel_errors"] = world.joins.errors();
}
BENCHMARK(BM_IdleJoinedChannels)
    ->ArgName("channels")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A session user that keeps nothing: the probe answers are the whole load. Its calls come on
// the reactor's I/O thread and return at once.
class QuietSessionObserver : public IUdpMessageSessionObserver, public RefCountedBase {
public:
    int AddRef() override { return RefCountedBase::AddRef(); }
    int Release() override { return RefCountedBase::Release(); }
    void onSessionOk(UdpMessageSession*) override {}
    void onSessionRecv(UdpMessageSession*, MessagePacket*) override {}
    void onSessionSend(UdpMessageSession*) override {}
    void onSessionClose(UdpMessageSession*, int32_t) override {}
    void onSessionBye(UdpMessageSession*) override {}
    void onSessionHeartbeat(UdpMessageSession*) override {}
};

// A raw peer sends probes in bursts to one session and waits for every echo; the session's
// timer never runs (timers by hand), so the reactor's I/O thread does nothing but answer. Bursts
// of 1 wake the thread for every probe (as an idle session's are), bursts of 100 keep it busy.
// The manual tick moves 100 ms a probe, a peer's probe spacing, so the session's loss meter
// holds a second of an idle peer's receipts as a real session's does, not every probe of the
// run at one instant.
void BM_ProbeAnswer(benchmark::State& state) {
    const int kBurst = static_cast<int>(state.range(0));
    const int kBursts = 20000 / kBurst;
    constexpr uint64_t kProbeSpacingMs = 100;
    if (datagramMicros <= 0)
        datagramMicros = busyDatagramMicros();
    ManualTickSource tick;
    Reactor reactor({1, &tick, true});
    RawUdpPeer peer;
    QuietSessionObserver* observer = new QuietSessionObserver();
    UdpMessageSession* session = UdpMessageSession::create();
    const bool opened = reactor.start() &&
                        session->init(observer, &reactor, "127.0.0.1", peer.port(), "127.0.0.1",
                                      UdpMessageSession::kDefaultTimeoutSeconds);
    const uint16_t sessionPort = opened ? session->localPort() : 0;
    MessagePacketHeader probe;
    probe.type = MessagePacket::kTypeProbe;
    probe.marker = true;
    probe.setStamp(1);
    uint16_t rtpSequence = 0;
    double cpuMicros = 0, wakeups = 0, answered = 0;
    for (auto _ : state) {
        if (!opened) {
            state.SkipWithError("the session did not open");
            break;
        }
        const ProcessUsage before = ProcessUsage::sample();
        bool lost = false;
        for (int burst = 0; burst < kBursts && !lost; ++burst) {
            for (int i = 0; i < kBurst; ++i) {
                tick.advance(kProbeSpacingMs);
                peer.sendTo(sessionPort, MessageDatagram::encode(probe, "x", rtpSequence++));
            }
            for (int echoes = 0; echoes < kBurst && !lost;) {
                const std::vector<uint8_t> bytes = peer.receive(1000);
                lost = bytes.empty();
                echoes += !lost && MessageDatagram::decode(bytes).header.type ==
                                       MessagePacket::kTypeProbeEcho;
            }
        }
        const ProcessUsage after = ProcessUsage::sample();
        if (lost) {
            state.SkipWithError("an echo did not come");
            break;
        }
        const ProcessUsage::Share io = after.shareSince(
            before, [](const ProcessUsage::Thread& t) { return t.name == "orvo_net_io"; });
        const double seconds = after.atSeconds - before.atSeconds;
        cpuMicros += io.cpuPercent / 100.0 * seconds * 1e6;
        wakeups += io.wakeupsPerSecond * seconds;
        answered += kBurst * kBursts;
    }
    if (answered > 0) {
        state.counters["probe_answer_cpu_us"] = cpuMicros / answered;
        state.counters["io_wakeups_per_probe"] = wakeups / answered;
        state.counters["datagram_cpu_us"] = datagramMicros;
        state.counters["probe_answer_x_datagram_floor"] =
            cpuMicros / answered / datagramMicros;
    }
    session->fini();
    session->Release();
    reactor.stop();
    observer->Release();
}
BENCHMARK(BM_ProbeAnswer)
    ->ArgName("burst")
    ->Arg(1)
    ->Arg(100)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Takes what attached sessions send and keeps nothing but the count. Called on the thread that
// runs the sessions' timers.
class CountingSink : public IRtpDatagramSink {
public:
    bool sendDatagram(const iovec*, int, size_t) override {
        datagrams.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    std::atomic<uint64_t> datagrams{0};
};

double threadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// What the timer side costs per probe apart from the send itself: idle message sessions,
// attached to a sink that keeps nothing, on a reactor whose timers this thread runs by hand, one
// manual millisecond at a time over 10 s of manual time (every session probes 10 times a
// second, as an idle channel's do). This thread's CPU per probe, against the busy floor of one
// datagram sent and received.
void BM_TimerRunPerProbe(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (datagramMicros <= 0)
        datagramMicros = busyDatagramMicros();
    ManualTickSource tick;
    Reactor reactor({1, &tick, true});
    CountingSink sink;
    QuietSessionObserver* observer = new QuietSessionObserver();
    std::vector<UdpMessageSession*> sessions;
    bool opened = reactor.start();
    for (int i = 0; i < count && opened; ++i) {
        // Set up a millisecond apart, as joins are: their 5 ms points differ.
        tick.advance(1);
        sessions.push_back(UdpMessageSession::create());
        // A long time-out: nothing answers, and the sessions must not close as silent.
        opened = sessions.back()->attach(observer, &reactor, &sink, 60);
    }
    double cpuMicros = 0, probes = 0;
    for (auto _ : state) {
        if (!opened) {
            state.SkipWithError("a session did not open");
            break;
        }
        const uint64_t sentBefore = sink.datagrams.load();
        const double before = threadCpuMicros();
        for (int ms = 0; ms < 10000; ++ms) {
            tick.advance(1);
            reactor.runDueTimers();
        }
        cpuMicros += threadCpuMicros() - before;
        probes += static_cast<double>(sink.datagrams.load() - sentBefore);
    }
    if (probes > 0) {
        state.counters["timer_run_cpu_us_per_probe"] = cpuMicros / probes;
        state.counters["probes_per_session_s"] = probes / state.iterations() / count / 10;
        state.counters["datagram_cpu_us"] = datagramMicros;
        state.counters["timer_run_x_datagram_floor"] = cpuMicros / probes / datagramMicros;
    }
    for (UdpMessageSession* session : sessions) {
        session->fini();
        session->Release();
    }
    reactor.stop();
    observer->Release();
}
BENCHMARK(BM_TimerRunPerProbe)
    ->ArgName("sessions")
    ->Arg(100)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// Reads `flag` (as "--name=") from `arg` into `value`; false when `arg` is another one.
bool readSecondsFlag(const char* arg, const char* flag, double* value) {
    const size_t length = std::strlen(flag);
    if (std::strncmp(arg, flag, length) != 0)
        return false;
    *value = std::atof(arg + length);
    return true;
}

// The benchmark library's own flags, plus --window_s=SECONDS for the idle window and
// --settle_s=SECONDS for the wait before it.
int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (!readSecondsFlag(argv[i], "--window_s=", &windowSeconds) &&
            !readSecondsFlag(argv[i], "--settle_s=", &settleSeconds))
            args.push_back(argv[i]);
    }
    int remaining = static_cast<int>(args.size());
    benchmark::Initialize(&remaining, args.data());
    if (benchmark::ReportUnrecognizedArguments(remaining, args.data()) || windowSeconds <= 0 ||
        settleSeconds < 0)
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
