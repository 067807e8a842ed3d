// Joining and leaving a room on loopback: the real engine over the stand-in media engine against
// the loopback room server. Join latency runs from joinChannel to onJoinChannelSuccess, leave
// latency from leaveChannel to onLeaveChannel; the engine-thread stall is the longest time a
// probe task posted to the engine thread (every kProbeInterval during a leave) waits before it
// runs. Counters p50_ms and p99_ms, and p50_x_handoff against a bare thread hand-off of the same
// run; the leave pauses the engine thread for a second, so every benchmark runs a few iterations
// only, but for the join latency: its median needs more samples than a few, and the pauses are
// outside its timing. The other channel's stall: with a second channel joined,
// while the default channel leaves, how long a call on the second channel that waits for the
// engine thread takes, and how long the second channel's callback takes to come, each also as a
// ratio to a bare thread hand-off (a blocking invoke on an idle thread) of the same run.
#include "bench/support/LatencyCounters.h"
#include "include/OrvoSdk.h"
#include "logger/LogSettings.h"
#include "platform/thread/AsyncInvoker.h"
#include "platform/thread/Thread.h"
#include "room/OrvoChannelImpl.h"
#include "room/OrvoEngineImpl.h"
#include "tests/support/BareHandoff.h"
#include "tests/support/LatencyPercentiles.h"
#include "tests/support/ScratchFolder.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/RoomServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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
constexpr int kJoinIterations = 20;

double millisBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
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

// The handler of the second channel: stamps its join and its error callbacks.
class SecondChannelClock : public IOrvoChannelEventHandler {
public:
    void onJoinChannelSuccess(IOrvoChannel*, const char*, int) override { stamp(joins_); }
    void onError(IOrvoChannel*, int, const char*) override { stamp(errors_); }

    // Waits up to kDeadline for callback number `count` (from 1) and gives its time.
    bool waitJoin(int count, Clock::time_point& at) { return wait(joins_, count, at); }
    bool waitError(int count, Clock::time_point& at) { return wait(errors_, count, at); }

private:
    struct Stamps {
        int count = 0;
        Clock::time_point last;
    };
    void stamp(Stamps& stamps) {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        ++stamps.count;
        stamps.last = now;
        changed_.notify_all();
    }
    bool wait(const Stamps& stamps, int wanted, Clock::time_point& at) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, kDeadline, [&] { return stamps.count >= wanted; }))
            return false;
        at = stamps.last;
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Stamps joins_;
    Stamps errors_;
};

// Set before the room server starts: its first line creates the log manager, which reads the
// settings only then. A manager a late line of an earlier world made is let go first.
struct LogToFileOnly {
    explicit LogToFileOnly(const ScratchFolder& logs) {
        releaseLogMgr();
        setSdkEnableLoggers(1, false);
        setSdkLogFile(logs.file("orvokit.log").c_str());
    }
};

// The room server and one initialised engine pointed at it; the library logs to a file of its
// own, not to the console.
struct World {
    World() : server(serverOptions(), printer) {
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

    // Each returns its latency in milliseconds, or a negative value when its callback did not
    // come in time. join: joinChannel to onJoinChannelSuccess.
    double join() {
        const JoinChannelOptions options;
        const Clock::time_point start = Clock::now();
        Clock::time_point joined;
        if (engine->joinChannel("", kRoom, nullptr, kUser, &options) != kOrvoOk ||
            !clock.waitJoin(++joins, kDeadline, joined))
            return -1;
        return millisBetween(start, joined);
    }
    // leaveChannel to onLeaveChannel. Returns once the engine thread has also run the rest of
    // the leave's tail (it goes on past the callback, with the work the pause held back), so a
    // join that follows is timed from an idle engine thread.
    double leave() {
        const Clock::time_point start = Clock::now();
        Clock::time_point left;
        if (engine->leaveChannel() != kOrvoOk || !clock.waitLeave(++leaves, kDeadline, left))
            return -1;
        engine->Invoke([] {});
        return millisBetween(start, left);
    }
    // The longest wait of a probe posted to the engine thread every kProbeInterval from
    // leaveChannel to onLeaveChannel.
    double leaveStall();

    // Creates and joins the second channel; false when it did not join in time.
    bool joinSecondChannel() {
        second = engine->createChannel("benchroomtwo");
        if (!second || second->registerEventHandler(&secondClock) != kOrvoOk)
            return false;
        const JoinChannelOptions options;
        Clock::time_point joined;
        return second->joinChannel("", nullptr, "benchertwo", &options) == kOrvoOk &&
               secondClock.waitJoin(1, joined);
    }
    struct OtherChannelStall {
        double callMillis = -1;      // the second channel's call that waits for the engine thread
        double callbackMillis = -1;  // from its call to its error callback
    };
    // Starts the default channel's leave, then times the second channel meanwhile.
    OtherChannelStall leaveBesideSecondChannel();

    ScratchFolder logs{"orvo_bench_room"};
    LogToFileOnly logSettings{logs};
    std::ostringstream printed;
    EventPrinter printer{printed};
    RoomServer server;
    JoinLeaveClock clock;
    SecondChannelClock secondClock;
    OrvoEngineImpl* engine = nullptr;
    IOrvoChannel* second = nullptr;
    int secondErrors = 0;
    int joins = 0;
    int leaves = 0;
    bool ok = false;
};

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

double World::leaveStall() {
    EngineProbes probes(engine);
    const Clock::time_point giveUp = Clock::now() + kDeadline;
    if (engine->leaveChannel() != kOrvoOk)
        return -1;
    ++leaves;
    Clock::time_point left;
    do {
        if (clock.failed() || Clock::now() > giveUp)
            return -1;
        probes.post();
    } while (!clock.waitLeave(leaves, kProbeInterval, left));
    return probes.longestWait();
}

World::OtherChannelStall World::leaveBesideSecondChannel() {
    OtherChannelStall stall;
    if (engine->leaveChannel() != kOrvoOk)
        return stall;
    ++leaves;
    // A missing report text comes back as the channel's onError, on the engine thread.
    const Clock::time_point reportStart = Clock::now();
    static_cast<OrvoChannelImpl*>(second)->eventReport(nullptr);
    // Stands for any call of the channel that runs its body on the engine thread and waits.
    IOrvoChannel* channel = second;
    const Clock::time_point callStart = Clock::now();
    engine->Invoke([channel] { return channel->getConnectionState(); });
    stall.callMillis = millisBetween(callStart, Clock::now());
    Clock::time_point reported;
    if (secondClock.waitError(++secondErrors, reported))
        stall.callbackMillis = millisBetween(reportStart, reported);
    Clock::time_point left;
    if (!clock.waitLeave(leaves, kDeadline, left))
        stall.callMillis = -1;
    return stall;
}

// One join and one leave per iteration; `sample` does both and gives the iteration's sample in
// milliseconds (negative for a failure), pausing the timing around the part it does not measure.
template <class Sample>
void runJoinsAndLeaves(benchmark::State& state, Sample sample) {
    World world;
    if (!world.ok) {
        state.SkipWithError("room server or engine set-up failed");
        return;
    }
    std::vector<double> millis;
    for (auto _ : state) {
        const double millisOfIteration = sample(state, world);
        if (millisOfIteration < 0) {
            state.SkipWithError("a join or a leave did not complete");
            return;
        }
        millis.push_back(millisOfIteration);
    }
    setLatencyAgainstHandoff(state, std::move(millis), bareHandoffMillis());
}

// Runs `part` with the timing paused; true when it did not fail.
template <class Part>
bool untimed(benchmark::State& state, Part part) {
    state.PauseTiming();
    const bool ok = part() >= 0;
    state.ResumeTiming();
    return ok;
}

void BM_JoinLatency(benchmark::State& state) {
    runJoinsAndLeaves(state, [](benchmark::State& s, World& world) {
        const double joined = world.join();
        return joined >= 0 && untimed(s, [&] { return world.leave(); }) ? joined : -1;
    });
}
BENCHMARK(BM_JoinLatency)->Iterations(kJoinIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LeaveLatency(benchmark::State& state) {
    runJoinsAndLeaves(state, [](benchmark::State& s, World& world) {
        return untimed(s, [&] { return world.join(); }) ? world.leave() : -1;
    });
}
BENCHMARK(BM_LeaveLatency)->Iterations(kIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EngineStallDuringLeave(benchmark::State& state) {
    runJoinsAndLeaves(state, [](benchmark::State& s, World& world) {
        return untimed(s, [&] { return world.join(); }) ? world.leaveStall() : -1;
    });
}
BENCHMARK(BM_EngineStallDuringLeave)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_OtherChannelStallDuringLeave(benchmark::State& state) {
    World world;
    if (!world.ok || !world.joinSecondChannel()) {
        state.SkipWithError("room server, engine or second channel set-up failed");
        return;
    }
    const double handoff = bareHandoffMillis();
    std::vector<double> calls;
    std::vector<double> callbacks;
    for (auto _ : state) {
        if (!untimed(state, [&] { return world.join(); })) {
            state.SkipWithError("the default channel did not join");
            return;
        }
        const World::OtherChannelStall stall = world.leaveBesideSecondChannel();
        if (stall.callMillis < 0 || stall.callbackMillis < 0) {
            state.SkipWithError("a leave or the second channel's callback did not complete");
            return;
        }
        calls.push_back(stall.callMillis);
        callbacks.push_back(stall.callbackMillis);
    }
    const LatencyPercentiles call = LatencyPercentiles::of(std::move(calls));
    const LatencyPercentiles callback = LatencyPercentiles::of(std::move(callbacks));
    state.counters["handoff_ms"] = handoff;
    state.counters["call_p50_ms"] = call.p50;
    state.counters["call_p99_ms"] = call.p99;
    state.counters["callback_p50_ms"] = callback.p50;
    state.counters["call_x_handoff"] = call.p50 / handoff;
    state.counters["callback_x_handoff"] = callback.p50 / handoff;
}
BENCHMARK(BM_OtherChannelStallDuringLeave)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
