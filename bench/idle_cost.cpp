// What idle joined channels cost: N = 1, 10 and 100 channels of the real engine (over the
// stand-in media engine), each joined to a room of its own on the loopback room server, which
// runs as a child process so that its threads do not count. Over a window (--window_s, default
// 3 s; 30 on request) with nothing to do: CPU in percent of one core, context switches a second
// of all threads (their wake-ups), threads and resident memory of the whole process, the join
// time of all N (the first joinChannel to the last onJoinChannelSuccess) and the release(true)
// time. Each against a baseline of the same run: the same figures of an engine initialised
// with no channel over the same window (counters *_x_idle_engine), and a bare thread hand-off
// for the times (*_x_handoff).
#include "include/OrvoSdk.h"
#include "room/EngineSingleton.h"
#include "room/OrvoEngineImpl.h"
#include "tests/support/BareHandoff.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/RoomServerProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;

const char kServerHost[] = "127.0.0.94";
constexpr auto kDeadline = std::chrono::seconds(60);
// Joins and the first API exchanges settle before the window opens.
constexpr auto kSettle = std::chrono::seconds(1);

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

struct IdleFigures {
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
    int threads = 0;
    double residentKiB = 0;
};

// The process over one window in which nothing is asked of it.
IdleFigures measureIdleWindow() {
    std::this_thread::sleep_for(kSettle);
    const ProcessUsage before = ProcessUsage::sample();
    std::this_thread::sleep_for(std::chrono::duration<double>(windowSeconds));
    const ProcessUsage after = ProcessUsage::sample();
    IdleFigures figures;
    figures.cpuPercent = after.cpuPercentSince(before);
    figures.wakeupsPerSecond = after.switchesPerSecondSince(before);
    figures.threads = after.threads;
    figures.residentKiB = after.residentKiB;
    return figures;
}

// The baseline figures, measured by the first benchmark of the run.
IdleFigures idleEngine;
double handoffMillis = 0;

void BM_IdleEngineWithoutChannels(benchmark::State& state) {
    handoffMillis = bareHandoffMillis();
    IdleWorld world;
    if (!world.ok) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    for (auto _ : state)
        idleEngine = measureIdleWindow();
    state.counters["cpu_pct"] = idleEngine.cpuPercent;
    state.counters["wakeups_per_s"] = idleEngine.wakeupsPerSecond;
    state.counters["threads"] = idleEngine.threads;
    state.counters["rss_kib"] = idleEngine.residentKiB;
    state.counters["handoff_ms"] = handoffMillis;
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
    const double releaseMillis = world.release();
    state.counters["cpu_pct"] = idle.cpuPercent;
    state.counters["cpu_x_idle_engine"] = ratio(idle.cpuPercent, idleEngine.cpuPercent);
    state.counters["wakeups_per_s"] = idle.wakeupsPerSecond;
    state.counters["wakeups_per_channel_s"] =
        (idle.wakeupsPerSecond - idleEngine.wakeupsPerSecond) / count;
    state.counters["wakeups_x_idle_engine"] =
        ratio(idle.wakeupsPerSecond, idleEngine.wakeupsPerSecond);
    state.counters["threads"] = idle.threads;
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

} // namespace

// The benchmark library's own flags, plus --window_s=SECONDS for the idle window.
int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const char kWindow[] = "--window_s=";
        if (std::strncmp(argv[i], kWindow, sizeof kWindow - 1) == 0)
            windowSeconds = std::atof(argv[i] + sizeof kWindow - 1);
        else
            args.push_back(argv[i]);
    }
    int remaining = static_cast<int>(args.size());
    benchmark::Initialize(&remaining, args.data());
    if (benchmark::ReportUnrecognizedArguments(remaining, args.data()) || windowSeconds <= 0)
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
