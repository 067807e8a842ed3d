// Joining and leaving a room on loopback: the real engine over the stand-in media engine against
// the loopback room server. Join latency runs from joinChannel to onJoinChannelSuccess, leave
// latency from leaveChannel to onLeaveChannel; the engine-thread stall is the longest time a
// probe task posted to the engine thread (every kProbeInterval during a leave) waits before it
// runs. Counters p50_ms and p99_ms; the leave pauses the engine thread for a second, so every
// benchmark runs a few iterations only.
#include "include/OrvoSdk.h"
#include "platform/thread/AsyncInvoker.h"
#include "room/OrvoEngineImpl.h"
#include "tests/support/LatencyPercentiles.h"
#include "tests/support/ScratchFolder.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/RoomServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

using namespace orvo;

namespace {

using Clock = std::chrono::steady_clock;

const char kServerHost[] = "127.0.0.92";
const char kRoom[] = "benchroom";
const char kUser[] = "bencher";
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr auto kProbeInterval = std::chrono::milliseconds(5);
constexpr int kIterations = 5;

double millisBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void setPercentiles(benchmark::State& state, std::vector<double> millis) {
    const LatencyPercentiles percentiles = LatencyPercentiles::of(std::move(millis));
    state.counters["p50_ms"] = percentiles.p50;
    state.counters["p99_ms"] = percentiles.p99;
}

// The engine handler: stamps the join and leave callbacks on the engine thread, where they run.
class JoinLeaveClock : public IOrvoEngineEventHandler {
public:
    void onJoinChannelSuccess(const char*, const char*, int) override { stamp(joins_, joinedAt_); }
    void onLeaveChannel(const RtcStats*) override { stamp(leaves_, leftAt_); }
    void onError(int, const char*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }

    // Waits up to `timeout` for join number `count` (from 1) and gives its time; false on a
    // time-out or once onError came.
    bool waitJoin(int count, Clock::duration timeout, Clock::time_point& at) {
        return wait(joins_, joinedAt_, count, timeout, at);
    }
    bool waitLeave(int count, Clock::duration timeout, Clock::time_point& at) {
        return wait(leaves_, leftAt_, count, timeout, at);
    }
    bool failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

private:
    void stamp(int& count, Clock::time_point& at) {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        ++count;
        at = now;
        changed_.notify_all();
    }
    bool wait(const int& count, const Clock::time_point& stamped, int wanted,
              Clock::duration timeout, Clock::time_point& at) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return failed_ || count >= wanted; }) ||
            failed_)
            return false;
        at = stamped;
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int joins_ = 0;
    int leaves_ = 0;
    bool failed_ = false;
    Clock::time_point joinedAt_;
    Clock::time_point leftAt_;
};

// The room server and one initialised engine pointed at it; the library logs to a file of its
// own, not to the console.
struct World {
    World() : server(serverOptions(), printer) {
        setSdkEnableLoggers(1, false);
        setSdkLogFile(logs.file("orvokit.log").c_str());
        engine = static_cast<OrvoEngineImpl*>(createRtcEngine());
        const std::string parameters = std::string("{\"server\":\"") + kServerHost + "\"}";
        InitContext context;
        context.handler = &clock;
        context.appId = "benchapp";
        context.parameters = parameters.c_str();
        ok = server.bound() && engine && engine->initialize(&context) == kOrvoOk;
    }
    ~World() {
        if (engine)
            engine->release(true);
    }
    static RoomServerOptions serverOptions() {
        RoomServerOptions options;
        options.host = kServerHost;
        return options;
    }

    bool join(Clock::time_point& start, Clock::time_point& joined) {
        const JoinChannelOptions options;
        start = Clock::now();
        return engine->joinChannel("", kRoom, nullptr, kUser, &options) == kOrvoOk &&
               clock.waitJoin(++joins, kDeadline, joined);
    }
    bool leave(Clock::time_point& start, Clock::time_point& left) {
        start = Clock::now();
        return engine->leaveChannel() == kOrvoOk && clock.waitLeave(++leaves, kDeadline, left);
    }

    ScratchFolder logs{"orvo_bench_room"};
    std::ostringstream printed;
    EventPrinter printer{printed};
    RoomServer server;
    JoinLeaveClock clock;
    OrvoEngineImpl* engine = nullptr;
    int joins = 0;
    int leaves = 0;
    bool ok = false;
};

void BM_JoinLatency(benchmark::State& state) {
    World world;
    if (!world.ok) {
        state.SkipWithError("room server or engine set-up failed");
        return;
    }
    std::vector<double> millis;
    Clock::time_point start, done;
    for (auto _ : state) {
        if (!world.join(start, done)) {
            state.SkipWithError("no onJoinChannelSuccess");
            return;
        }
        millis.push_back(millisBetween(start, done));
        state.PauseTiming();
        const bool left = world.leave(start, done);
        state.ResumeTiming();
        if (!left) {
            state.SkipWithError("no onLeaveChannel");
            return;
        }
    }
    setPercentiles(state, std::move(millis));
}
BENCHMARK(BM_JoinLatency)->Iterations(kIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LeaveLatency(benchmark::State& state) {
    World world;
    if (!world.ok) {
        state.SkipWithError("room server or engine set-up failed");
        return;
    }
    std::vector<double> millis;
    Clock::time_point start, done;
    for (auto _ : state) {
        state.PauseTiming();
        const bool joined = world.join(start, done);
        state.ResumeTiming();
        if (!joined) {
            state.SkipWithError("no onJoinChannelSuccess");
            return;
        }
        if (!world.leave(start, done)) {
            state.SkipWithError("no onLeaveChannel");
            return;
        }
        millis.push_back(millisBetween(start, done));
    }
    setPercentiles(state, std::move(millis));
}
BENCHMARK(BM_LeaveLatency)->Iterations(kIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

// Probes posted to the engine thread; each records how long it waited to run.
class EngineProbes {
public:
    explicit EngineProbes(OrvoEngineImpl* engine) : engine_(engine) {}

    void post() {
        const Clock::time_point posted = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++posted_;
        }
        invoker_.AsyncInvoke(engine_, [this, posted] {
            const double waited = millisBetween(posted, Clock::now());
            std::lock_guard<std::mutex> lock(mutex_);
            longest_ = std::max(longest_, waited);
            ++ran_;
            changed_.notify_all();
        });
    }
    // The longest wait of the probes posted so far, once all of them ran; -1 after the deadline.
    double longestWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, kDeadline, [this] { return ran_ == posted_; }))
            return -1;
        return longest_;
    }

private:
    OrvoEngineImpl* const engine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int posted_ = 0;
    int ran_ = 0;
    double longest_ = 0;
    AsyncInvoker invoker_;  // goes first, so no probe runs once the state above is gone
};

void BM_EngineStallDuringLeave(benchmark::State& state) {
    World world;
    if (!world.ok) {
        state.SkipWithError("room server or engine set-up failed");
        return;
    }
    std::vector<double> millis;
    Clock::time_point start, done;
    for (auto _ : state) {
        state.PauseTiming();
        const bool joined = world.join(start, done);
        state.ResumeTiming();
        if (!joined) {
            state.SkipWithError("no onJoinChannelSuccess");
            return;
        }
        EngineProbes probes(world.engine);
        const Clock::time_point giveUp = Clock::now() + kDeadline;
        if (world.engine->leaveChannel() != kOrvoOk) {
            state.SkipWithError("leaveChannel refused");
            return;
        }
        ++world.leaves;
        probes.post();
        while (!world.clock.waitLeave(world.leaves, kProbeInterval, done)) {
            if (world.clock.failed() || Clock::now() > giveUp) {
                state.SkipWithError("no onLeaveChannel");
                return;
            }
            probes.post();
        }
        const double longest = probes.longestWait();
        if (longest < 0) {
            state.SkipWithError("a probe never ran");
            return;
        }
        millis.push_back(longest);
    }
    setPercentiles(state, std::move(millis));
}
BENCHMARK(BM_EngineStallDuringLeave)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
